import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useUpdateStore, type UpdatePhase } from "../../lib/update/updateStore";
import { UpdateBanner } from "./UpdateBanner";

const show = (phase: UpdatePhase, more: object = {}) =>
  useUpdateStore.setState({
    phase,
    progress: 0,
    newVersion: "0.3.0",
    failure: null,
    undone: null,
    undoneNotice: false,
    ...more,
  });

beforeEach(() => show("idle"));
afterEach(() => vi.restoreAllMocks());

describe("UpdateBanner", () => {
  it.each(["idle", "checking", "uptodate", "error"] as const)("is hidden in %s", (phase) => {
    show(phase);
    render(<UpdateBanner />);
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it("offers the new version; Later resets and Restart & update downloads", () => {
    const downloadAndRestart = vi.fn(async () => {});
    useUpdateStore.setState({ downloadAndRestart });
    show("available");
    render(<UpdateBanner />);
    expect(screen.getByTestId("update-banner")).toHaveTextContent("Update v0.3.0 is available.");
    fireEvent.click(screen.getByText("Restart & update"));
    expect(downloadAndRestart).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText("Later"));
    expect(useUpdateStore.getState()).toMatchObject({ phase: "idle", newVersion: null });
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it.each([
    [0, "Downloading update…"],
    [37, "Downloading update… 37%"],
    [100, "Downloading update… 100%"],
  ])("downloading at %i %% reads %j with the bar as wide", (progress, text) => {
    show("downloading", { progress });
    render(<UpdateBanner />);
    expect(screen.getByTestId("update-banner").firstChild).toHaveTextContent(new RegExp(`^${text}$`));
    expect(screen.getByTestId("update-progress").style.width).toBe(`${progress}%`);
  });

  it("says the update is installed while restarting", () => {
    show("ready", { progress: 100 });
    render(<UpdateBanner />);
    expect(screen.getByTestId("update-banner")).toHaveTextContent("Update installed — restarting…");
  });

  it("says an update that could not start was undone, until dismissed; an offer or a failure goes first", () => {
    show("idle", { undone: "0.2.14", undoneNotice: true });
    const { rerender } = render(<UpdateBanner />);
    expect(screen.getByRole("alert")).toHaveTextContent(/^⚠ Update v0\.2\.14 could not start and was undone\.Dismiss$/);
    show("available", { newVersion: "0.2.15", undone: "0.2.14", undoneNotice: true });
    rerender(<UpdateBanner />);
    expect(screen.getByTestId("update-banner")).toHaveTextContent("Update v0.2.15 is available.");
    show("uptodate", { undone: "0.2.14", undoneNotice: true });
    rerender(<UpdateBanner />);
    fireEvent.click(screen.getByText("Dismiss"));
    expect(useUpdateStore.getState()).toMatchObject({ undone: "0.2.14", undoneNotice: false });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a failed download says why until dismissed", () => {
    show("error", { failure: "signature verification failed" });
    render(<UpdateBanner />);
    expect(screen.getByRole("alert")).toHaveTextContent("⚠ signature verification failed");
    fireEvent.click(screen.getByText("Dismiss"));
    expect(useUpdateStore.getState().phase).toBe("idle");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
