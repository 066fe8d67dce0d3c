import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { usePairingStore } from "../../lib/agents/pairingStore";
import { ExtensionPairingDialog } from "./ExtensionPairingDialog";

/** A request whose answer is sent (and the request withdrawn) only while `open` says so. */
function request(pairingId: string, version?: string, open = () => true) {
  const respond = vi.fn((_approved: boolean) => {
    if (open()) usePairingStore.getState().cancel(pairingId);
  });
  act(() => usePairingStore.getState().request({ pairingId, browser: "chrome", version, respond }));
  return respond;
}

beforeEach(() => usePairingStore.setState({ pending: null }));

describe("ExtensionPairingDialog", () => {
  it("draws nothing without a request", () => {
    const { container } = render(<ExtensionPairingDialog />);
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    [
      "1.4.2",
      "The Zideve Browser Control extension v1.4.2 wants to let this device's local agent read and drive your real Chrome — your tabs, logins, and pages.",
    ],
    [
      undefined,
      "The Zideve Browser Control extension wants to let this device's local agent read and drive your real Chrome — your tabs, logins, and pages.",
    ],
  ])("version %s: %s", (version, text) => {
    render(<ExtensionPairingDialog />);
    request("p1", version);
    expect(screen.getByRole("dialog", { name: "Allow Chrome extension?" })).toHaveAttribute("aria-modal", "true");
    expect(screen.getByTestId("pairing-text").textContent).toBe(text);
  });

  it.each([
    ["Allow", true],
    ["Deny", false],
  ])("%s answers %s and closes", (button, approved) => {
    render(<ExtensionPairingDialog />);
    const respond = request("p1");
    fireEvent.click(screen.getByText(button));
    expect(respond.mock.calls).toEqual([[approved]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["the close button", () => fireEvent.click(screen.getByLabelText("Close (deny)"))],
  ])("%s counts as Deny", (_, leave) => {
    render(<ExtensionPairingDialog />);
    const respond = request("p1");
    leave();
    expect(respond.mock.calls).toEqual([[false]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a click on the backdrop answers nothing", () => {
    render(<ExtensionPairingDialog />);
    const respond = request("p1");
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(respond).not.toHaveBeenCalled();
  });

  it("a newer request replaces the old, which is denied; a cancel for the old id leaves it, for its own id closes it", () => {
    render(<ExtensionPairingDialog />);
    const first = request("p1", "1.0");
    const second = request("p2", "2.0");
    expect(first.mock.calls).toEqual([[false]]);
    expect(second).not.toHaveBeenCalled();
    expect(screen.getByTestId("pairing-text")).toHaveTextContent("v2.0");
    act(() => usePairingStore.getState().cancel("p1"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Allow"));
    expect(second).toHaveBeenCalledWith(true);
    request("p3");
    act(() => usePairingStore.getState().cancel("p3"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("an answer the connection could not send keeps the question up", () => {
    render(<ExtensionPairingDialog />);
    let open = false;
    const respond = request("p1", undefined, () => open);
    fireEvent.click(screen.getByText("Allow"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    open = true;
    fireEvent.click(screen.getByText("Allow"));
    expect(respond.mock.calls).toEqual([[true], [true]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
