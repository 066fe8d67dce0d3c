import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LoadedContent, type LoadState } from "./LoadedContent";

function draw(state: LoadState) {
  const onReload = vi.fn();
  const { container } = render(
    <LoadedContent state={state} onReload={onReload} pending={<p>Loading…</p>}>
      <p>No files yet</p>
    </LoadedContent>,
  );
  return { onReload, text: container.textContent };
}

describe("LoadedContent", () => {
  it.each<[string, LoadState, string]>([
    ["the first load runs", { loaded: false, loading: true, error: null }, "Loading…"],
    ["a Reload of a failed load runs", { loaded: false, loading: true, error: "down" }, "Loading…"],
    ["the first load failed", { loaded: false, loading: false, error: "down" }, "⚠ downReload"],
    ["a load answered", { loaded: true, loading: false, error: null }, "No files yet"],
    // What a load brought stays drawn under a later failure; the page's own line says it failed.
    ["a later load failed", { loaded: true, loading: false, error: "down" }, "No files yet"],
    ["a later load runs", { loaded: true, loading: true, error: null }, "No files yet"],
  ])("while %s, draws %j", (_case, state, text) => {
    expect(draw(state).text).toBe(text);
  });

  it("a failed first load's Reload loads again; its button can carry the page's own name", () => {
    const { onReload } = draw({ loaded: false, loading: false, error: "down" });
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(onReload).toHaveBeenCalledTimes(1);

    render(
      <LoadedContent state={{ loaded: false, loading: false, error: "down" }} onReload={onReload} reloadText="Retry">
        <p>All (0)</p>
      </LoadedContent>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(onReload).toHaveBeenCalledTimes(2);
    expect(screen.queryByText("All (0)")).toBeNull();
  });
});
