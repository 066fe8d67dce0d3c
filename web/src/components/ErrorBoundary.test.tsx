import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AREA_FAILED_SUFFIX, ErrorBoundary, RELOAD_LABEL, UNKNOWN_ERROR, VIEW_ERROR_ACTION } from "./ErrorBoundary";

vi.mock("../lib/telemetry/telemetry", () => ({ track: vi.fn() }));
import { track } from "../lib/telemetry/telemetry";

let broken = true;
function Fragile({ thrown }: { thrown: unknown }) {
  if (broken) throw thrown;
  return <div>drawn again</div>;
}

beforeEach(() => {
  broken = true;
  vi.mocked(track).mockClear();
  // React reports a caught render error on the console as well; keep the test output readable.
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("ErrorBoundary", () => {
  it("shows what failed in its area only, reports it, and draws the area again on Reload", () => {
    render(
      <div>
        <div>the rest of the window</div>
        <ErrorBoundary area="Chat">
          <Fragile thrown={new TypeError("Cannot read properties of undefined (reading 'toLocaleString')")} />
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByText("the rest of the window")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Chat" + AREA_FAILED_SUFFIX);
    expect(screen.getByRole("alert")).toHaveTextContent("reading 'toLocaleString'");
    expect(track).toHaveBeenCalledTimes(1);
    expect(track).toHaveBeenCalledWith(VIEW_ERROR_ACTION, {
      area: "Chat",
      message: "Cannot read properties of undefined (reading 'toLocaleString')",
      component_stack: expect.stringContaining("Fragile"),
    });

    broken = false;
    fireEvent.click(screen.getByRole("button", { name: RELOAD_LABEL }));
    expect(screen.getByText("drawn again")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it.each([
    ["a thrown text", "plain words", "plain words"],
    ["a thrown nothing", undefined, UNKNOWN_ERROR],
  ])("names %s", (_case, thrown, shown) => {
    render(
      <ErrorBoundary area="Overview">
        <Fragile thrown={thrown} />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent(shown);
    expect(vi.mocked(track).mock.calls[0][1]).toMatchObject({ area: "Overview", message: shown });
  });

  it("bounds what it reports", () => {
    render(
      <ErrorBoundary area="Overview">
        <Fragile thrown={new Error("x".repeat(5000))} />
      </ErrorBoundary>,
    );
    const props = vi.mocked(track).mock.calls[0][1] as { message: string; component_stack: string };
    expect(props.message).toHaveLength(500);
    expect(props.component_stack.length).toBeLessThanOrEqual(500);
  });
});
