// The Tools page against the stand-in daemon (in process, answering over `fetch`): its tool list, and the
// shell policy's round trip (read, change, refusal, a policy that cannot be read).
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { serveMainAgent } from "../../lib/daemon/mainDaemon.testkit";
import { startStandinDaemon, type StandinDaemon } from "../../lib/daemon/standinDaemon.testkit";
import { ToolsPage } from "./ToolsPage";

let daemon: StandinDaemon;
beforeAll(async () => {
  daemon = await startStandinDaemon({ daemon: { shell_exec_policy: "require_approval" } });
});
afterAll(() => daemon?.stop());
beforeEach(async () => {
  await daemon.control("reset", {});
  localStorage.clear();
  serveMainAgent({ url: daemon.url, token: daemon.token });
});

const daemonPolicy = async () => (await daemon.control<{ shell_exec_policy: string }>("state")).shell_exec_policy;
const header = (key: string) => within(screen.getByTestId(`tool-group-${key}`)).getAllByRole("button")[0];
const choice = (label: string) =>
  within(screen.getByTestId("tool-drawer")).getByRole("button", { name: new RegExp(`^(● )?${label}`) });

async function openShellTool() {
  render(<ToolsPage />);
  await screen.findByTestId("tools-page");
  fireEvent.click(header("terminal"));
  fireEvent.click(screen.getByTitle("terminal").closest("button")!);
}

describe("the Tools page against the stand-in daemon", () => {
  it("lists the daemon's tools with connector services first", async () => {
    render(<ToolsPage />);
    await screen.findByTestId("tools-page");
    const { count } = await (await fetch(`http://127.0.0.1:${daemon.port}/tools`)).json();
    expect(screen.getByTestId("tools-count")).toHaveTextContent(`${count} registered`);
    const keys = screen.getAllByTestId(/^tool-group-/).map((el) => el.dataset.testid!.slice("tool-group-".length));
    expect(keys.slice(0, 3)).toEqual(["service:github", "service:notion", "service:slack"]);
    expect(keys).toEqual(expect.arrayContaining(["gateway", "terminal", "browser", "file"]));
  });

  it("a change of policy reaches the daemon and is read back on the next visit; a refusal changes nothing", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await openShellTool();
    await waitFor(() => expect(choice("Require Approval")).toHaveAttribute("aria-pressed", "true"));
    fireEvent.click(choice("Allow"));
    await waitFor(() => expect(choice("Allow")).toHaveAttribute("aria-pressed", "true"));
    expect(await daemonPolicy()).toBe("allow");

    await daemon.control("fault", { method: "PATCH", path: "/config/daemon", status: 500, detail: "disk full" });
    fireEvent.click(choice("Deny"));
    await waitFor(() => expect(choice("Deny")).toBeEnabled());
    expect(choice("Allow")).toHaveAttribute("aria-pressed", "true");
    expect(await daemonPolicy()).toBe("allow");
    expect(logged).toHaveBeenCalledTimes(1);
    logged.mockRestore();

    cleanup();
    await openShellTool();
    await waitFor(() => expect(choice("Allow")).toHaveAttribute("aria-pressed", "true"));
    expect(within(screen.getByTestId("tool-group-terminal")).getAllByTestId("policy-badge")[0]).toHaveTextContent(
      "allow",
    );
  });

  it("a policy the daemon cannot give is reported, and Retry reads it", async () => {
    await daemon.control("fault", { method: "GET", path: "/config/daemon", status: 503 });
    await openShellTool();
    const drawer = screen.getByTestId("tool-drawer");
    await waitFor(() => expect(drawer).toHaveTextContent("Could not read the policy from the daemon"));
    fireEvent.click(within(drawer).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(choice("Require Approval")).toHaveAttribute("aria-pressed", "true"));
  });
});
