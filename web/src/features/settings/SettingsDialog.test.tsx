import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { AgentConnection, ConnectionConfig } from "../../lib/agents/connection";
import { useConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { readDaemonConfig, updateDaemonConfig } from "../../lib/settings/daemonConfig";
import { BROWSER_HEADLESS_KEY, GW_JWT_KEY, LOCAL_AGENT_ID_KEY } from "../../lib/settings/keys";
import { SettingsDialog } from "./SettingsDialog";

vi.mock("../../lib/auth/passwordSignIn", () => ({ passwordSignIn: vi.fn() }));
import { passwordSignIn } from "../../lib/auth/passwordSignIn";

let connectOrUpdate: Mock<(agentId: string, config: ConnectionConfig) => AgentConnection>;

function renderDialog() {
  const onClose = vi.fn();
  const onSignOut = vi.fn();
  render(<SettingsDialog onClose={onClose} onSignOut={onSignOut} />);
  return { onClose, onSignOut };
}

/** The shell's `set_browser_headless`: answers `answer`, or rejects with `fails`. */
function fakeShell(answer: { url: string; token: string } | null, fails?: string) {
  let release: () => void = () => {};
  const gate = new Promise<void>((r) => (release = r));
  const invoke = vi.fn(async (cmd: string, args?: object) => {
    if (cmd !== "set_browser_headless") throw `unexpected ${cmd} ${JSON.stringify(args)}`;
    await gate;
    if (fails !== undefined) throw fails;
    return { ...answer, running: true };
  });
  vi.stubGlobal("__ZUDODURE__", { invoke });
  return { invoke, release };
}

const browserSwitch = () => screen.getByRole("switch", { name: /Show browser window/ });

beforeEach(() => {
  localStorage.clear();
  vi.mocked(passwordSignIn).mockReset();
  connectOrUpdate = vi.fn((): AgentConnection => ({}) as AgentConnection);
  useConnectionRegistry.setState({ connections: {}, connectOrUpdate });
});
afterEach(() => vi.unstubAllGlobals());

describe("re-login", () => {
  function fill(email: string, password: string) {
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: email } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: password } });
    fireEvent.click(screen.getByText("Re-login to gateway"));
  }

  it.each([
    ["   ", "secret"],
    ["a@b.test", ""],
  ])("email %j with password %j is refused without a request", (email, password) => {
    renderDialog();
    fill(email, password);
    expect(screen.getByRole("alert")).toHaveTextContent("Email and password required");
    expect(passwordSignIn).not.toHaveBeenCalled();
  });

  it("signs in with the trimmed email and a password of blanks, then clears the form", async () => {
    let finish: () => void = () => {};
    vi.mocked(passwordSignIn).mockImplementation(() => new Promise((r) => (finish = r)));
    renderDialog();
    fill("  a@b.test ", "   ");
    expect(screen.getByText("Signing in…")).toBeDisabled();
    expect(passwordSignIn).toHaveBeenCalledWith(expect.any(String), "a@b.test", "   ");
    finish();
    await waitFor(() => expect(screen.getByText("Re-login to gateway")).toBeEnabled());
    expect(screen.getByLabelText("Email")).toHaveValue("");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    [new Error("Invalid credentials"), "Invalid credentials"],
    [new Error(""), "Login failed"],
  ])("a failure shows its message and keeps the input", async (error, text) => {
    vi.mocked(passwordSignIn).mockRejectedValue(error);
    renderDialog();
    fill("a@b.test", "pw");
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(text));
    expect(screen.getByLabelText("Email")).toHaveValue("a@b.test");
    expect(screen.getByLabelText("Password")).toHaveValue("pw");
  });
});

describe("browser switch", () => {
  it("starts from the stored position and does nothing without a local agent", () => {
    localStorage.setItem(BROWSER_HEADLESS_KEY, "true");
    const { invoke } = fakeShell(null);
    renderDialog();
    expect(browserSwitch()).toHaveAttribute("aria-checked", "false");
    expect(screen.getByText("Headless — runs hidden in the background")).toBeInTheDocument();
    fireEvent.click(browserSwitch());
    expect(browserSwitch()).toHaveAttribute("aria-checked", "false");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("restarts the daemon, moves the connection and the stored address to it", async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "local-1");
    localStorage.setItem(BROWSER_HEADLESS_KEY, "true");
    const shell = fakeShell({ url: "ws://127.0.0.1:9200/ws", token: "t2" });
    renderDialog();
    fireEvent.click(browserSwitch());
    expect(browserSwitch()).toHaveAttribute("aria-checked", "true");
    expect(browserSwitch()).toBeDisabled();
    expect(screen.getByText("Restarting browser… reconnecting the agent.")).toBeInTheDocument();
    expect(shell.invoke).toHaveBeenCalledWith("set_browser_headless", { agentId: "local-1", headless: false });
    shell.release();
    await waitFor(() => expect(browserSwitch()).toBeEnabled());
    expect(connectOrUpdate).toHaveBeenCalledWith("local-1", { url: "ws://127.0.0.1:9200/ws", token: "t2" });
    expect(readDaemonConfig()).toMatchObject({ url: "ws://127.0.0.1:9200/ws", token: "t2" });
    expect(localStorage.getItem(BROWSER_HEADLESS_KEY)).toBe("false");
    expect(screen.getByText("Visible — watch the agent and step in (e.g. log in)")).toBeInTheDocument();
  });

  it("a failed restart shows why and puts the switch and the stored value back", async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "local-1");
    const shell = fakeShell(null, "spawn failed: No such file or directory");
    updateDaemonConfig({ url: "ws://127.0.0.1:9100/ws", token: "t1" });
    renderDialog();
    fireEvent.click(browserSwitch());
    expect(localStorage.getItem(BROWSER_HEADLESS_KEY)).toBe("true");
    shell.release();
    await waitFor(() =>
      expect(screen.getByRole("alert")).toHaveTextContent("⚠ spawn failed: No such file or directory"),
    );
    expect(browserSwitch()).toHaveAttribute("aria-checked", "true");
    expect(browserSwitch()).toBeEnabled();
    expect(localStorage.getItem(BROWSER_HEADLESS_KEY)).toBe("false");
    expect(connectOrUpdate).not.toHaveBeenCalled();
    expect(readDaemonConfig()).toMatchObject({ url: "ws://127.0.0.1:9100/ws", token: "t1" });
  });

  it("outside the shell the switch moves and is stored, without a restart", async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "local-1");
    renderDialog();
    fireEvent.click(browserSwitch());
    await waitFor(() => expect(browserSwitch()).toBeEnabled());
    expect(browserSwitch()).toHaveAttribute("aria-checked", "false");
    expect(localStorage.getItem(BROWSER_HEADLESS_KEY)).toBe("true");
    expect(connectOrUpdate).not.toHaveBeenCalled();
  });
});

describe("sign-out and close", () => {
  it("clears the session, keeps the current daemon address and the model, then closes and signs out", () => {
    updateDaemonConfig({ url: "ws://127.0.0.1:9100/ws", model: "m-1", configured: true, gatewayJwt: "jwt" });
    localStorage.setItem(GW_JWT_KEY, "jwt");
    const { onClose, onSignOut } = renderDialog();
    // The daemon moved while the dialog was open.
    updateDaemonConfig({ url: "ws://127.0.0.1:9300/ws" });
    fireEvent.click(screen.getByText("Sign out"));
    expect(localStorage.getItem(GW_JWT_KEY)).toBeNull();
    expect(readDaemonConfig()).toMatchObject({
      url: "ws://127.0.0.1:9300/ws",
      token: "",
      model: "m-1",
      configured: false,
    });
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
    expect(onClose).toHaveBeenCalled();
    expect(onSignOut).toHaveBeenCalled();
    expect(onClose.mock.invocationCallOrder[0]).toBeLessThan(onSignOut.mock.invocationCallOrder[0]);
  });

  it("the cross and the footer's Close both close, without signing out", () => {
    const { onClose, onSignOut } = renderDialog();
    for (const button of screen.getAllByRole("button", { name: "Close" })) fireEvent.click(button);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(onSignOut).not.toHaveBeenCalled();
  });
});
