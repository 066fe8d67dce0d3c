// The Market's tests against the stand-ins: the stand-in gateway (signed in as the demo user) and a
// stand-in daemon that the stored settings address as the main local agent's daemon, with the page's
// alerts and the shell's opener recorded.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, expect, vi } from "vitest";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { updateDaemonConfig } from "../../lib/settings/daemonConfig";
import { serveMainAgent } from "../../lib/daemon/mainDaemon.testkit";
import { startStandinDaemon, type StandinDaemon } from "../../lib/daemon/standinDaemon.testkit";
import { withStandinGateway, type StandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { usePanelStore } from "../../lib/agents/panelStore";
import { MarketplacePage } from "./MarketplacePage";
import { useMarketStore } from "./marketStore";

/** The stand-in daemon with what the Market's tests ask of it. */
interface MarketDaemon extends StandinDaemon {
  base: string;
  /** The next `times` requests of `method` and `path` fail with `status` (and `detail` as JSON when given). */
  fault(fault: { method: string; path: string; status: number; detail?: string; times?: number }): Promise<void>;
  /** Install requests as the daemon received them. */
  installs(): Promise<Record<string, unknown>[]>;
}

function marketDaemon(daemon: StandinDaemon): MarketDaemon {
  return {
    ...daemon,
    base: `http://127.0.0.1:${daemon.port}`,
    async fault(fault) {
      await daemon.control("fault", fault);
    },
    async installs() {
      return (await daemon.control<{ installs: Record<string, unknown>[] }>("state")).installs;
    },
  };
}

export interface MarketStandins {
  gateway: StandinGateway;
  /** The demo user's session token, which installs pass on to the daemon. */
  token: string;
  daemon: MarketDaemon;
  /** Texts of the alerts shown so far. */
  alerts(): string[];
  /** Addresses handed to the shell's opener so far. */
  opened(): string[];
}

/** Registers the hooks of a Market test file; the returned function gives the running stand-ins. */
export function withMarketStandins(): () => MarketStandins {
  const standinGateway = withStandinGateway();
  let daemon: MarketDaemon | undefined;
  let alerts: string[] = [];
  let opened: string[] = [];

  beforeEach(async () => {
    const gateway = standinGateway();
    // The daemon publishes installed skills to this gateway, as the agent's configuration tells it.
    daemon ??= marketDaemon(
      await startStandinDaemon({ daemon: { mcp_servers: [{ name: "playwright" }], gateway_url: gateway.url } }),
    );
    await daemon.control("reset", {});
    updateDaemonConfig({ configured: true });
    serveMainAgent({ url: daemon.url, token: daemon.token });
    alerts = [];
    opened = [];
    vi.spyOn(window, "alert").mockImplementation((text?: unknown) => void alerts.push(String(text)));
    vi.stubGlobal("__ZUDODURE__", {
      invoke: vi.fn(async (cmd: string, args: { url?: string }) => {
        if (cmd === "open_external") opened.push(String(args.url));
        return null;
      }),
    });
    useAgentsStore.setState({ agents: [], loading: false, error: null });
    usePanelStore.setState({ agentTabs: [], activeTab: "main", panelOpen: true });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
  afterAll(() => daemon?.stop());

  return () => ({
    gateway: standinGateway(),
    token: standinGateway().sessionToken,
    daemon: daemon!,
    alerts: () => [...alerts],
    opened: () => [...opened],
  });
}

/** Renders the page and waits until the first catalog (the MCPs tab) and the daemon's state are in. */
export async function renderMarket() {
  const view = render(<MarketplacePage />);
  // Both the opening tab's catalog and the daemon's list have arrived, in whichever order they answered.
  await waitFor(() => {
    const { catalog, daemon } = useMarketStore.getState();
    expect(catalog.services.items.length).toBeGreaterThan(0);
    expect(daemon.mcps.length).toBeGreaterThan(0);
  });
  return view;
}

export async function openMarketTab(name: "Skills" | "MCPs" | "Services" | "Roles" | "My Skills") {
  await act(async () => fireEvent.click(screen.getByRole("tab", { name: new RegExp(`^${name}`) })));
}

/** The titles of the list's rows, top to bottom. */
export const rowTitles = () =>
  screen.queryAllByRole("listitem").map((li) => li.querySelector("span.truncate.font-medium")!.textContent);

export const click = (el: HTMLElement) => act(async () => fireEvent.click(el));

/** The row of the list whose title is `name`. */
export function rowOf(name: string): HTMLElement {
  return screen.getAllByRole("listitem").find((li) => within(li).queryByText(name, { exact: true }) !== null)!;
}

export function typeSearch(text: string) {
  fireEvent.change(screen.getByPlaceholderText("Search…"), { target: { value: text } });
}

/** Requests the gateway logged under `prefix`, as "METHOD path". */
export async function gatewayCalls(gateway: StandinGateway, prefix: string): Promise<string[]> {
  return (await gateway.requests(prefix)).map((r) => `${r.method} ${r.path}`);
}
