// The Market frame and its MCPs tab against the stand-in gateway and daemon: what opens first, the grid's
// search and chips, the detail panel's installs and toggles, remote services, stale answers.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { serveMainAgent } from "../../lib/daemon/mainDaemon.testkit";
import { click, gatewayCalls, openMarketTab, renderMarket, typeSearch, withMarketStandins } from "./market.testkit";
import { MarketplacePage } from "./MarketplacePage";
import { DAEMON_REFRESH_MS } from "./marketController";
import { useMarketStore } from "./marketStore";

const standins = withMarketStandins();

const cardTitles = () => screen.queryAllByTestId("catalog-card").map((c) => c.querySelector("span span")!.textContent);
const card = (name: string) => screen.getAllByTestId("catalog-card").find((c) => c.textContent!.includes(name))!;
const panel = () => screen.getByTestId("catalog-detail");

describe("opening the Market", () => {
  it("shows the MCPs tab and loads only the services catalog; other counts come once their tab opened", async () => {
    await renderMarket();
    expect(screen.getByRole("heading", { name: "Marketplace" })).toBeInTheDocument();
    expect(screen.getByRole("tab", { selected: true })).toHaveTextContent("MCPs(5)");
    await waitFor(async () =>
      expect((await gatewayCalls(standins().gateway, "/v1/catalog")).sort()).toEqual([
        "GET /v1/catalog/installed",
        "GET /v1/catalog/services",
      ]),
    );
    expect(screen.getByRole("tab", { name: "Skills" })).toBeInTheDocument();
    await openMarketTab("Roles");
    await waitFor(() => expect(screen.getByRole("tab", { name: "Roles(5)" })).toBeInTheDocument());
    expect(screen.getByRole("tab", { name: "Skills" })).toBeInTheDocument();
  });

  it("opened again, starts afresh: on MCPs, not on the tab or with the lists of the last visit", async () => {
    const { gateway } = standins();
    const first = await renderMarket();
    await openMarketTab("Services");
    await waitFor(() => expect(screen.getByText("GitHub")).toBeInTheDocument());
    first.unmount();
    await gateway.control("requests", undefined, "DELETE");
    await renderMarket();
    expect(screen.getByRole("tab", { selected: true })).toHaveTextContent("MCPs");
    expect(screen.getByRole("tab", { name: "Skills" })).toBeInTheDocument();
    expect(await gatewayCalls(gateway, "/v1/connectors")).toEqual([]);
  });

  it("with the daemon not running still shows the catalog; only remote services read as installed", async () => {
    serveMainAgent(null);
    render(<MarketplacePage />);
    await waitFor(() => expect(cardTitles()).toHaveLength(5));
    await waitFor(() => expect(card("Web Search")).toHaveTextContent("✓"));
    expect(card("Browser Automation")).not.toHaveTextContent("✓");
  });
});

describe("the MCPs grid", () => {
  it("searches display name, description, author and tags, lower-cased but not trimmed", async () => {
    await renderMarket();
    expect(cardTitles()).toEqual(["Fetch", "Web Search", "Browser Automation", "SQLite", "Knowledge Graph"]);
    typeSearch("BROWSER");
    expect(cardTitles()).toEqual(["Browser Automation"]);
    typeSearch("zideve");
    expect(cardTitles()).toHaveLength(5);
    typeSearch("fetch");
    expect(cardTitles()).toEqual(["Fetch"]);
    typeSearch(" fetch");
    expect(screen.getByText("No items match your search.")).toBeInTheDocument();
  });

  it("filters by scope (an item without one only under All) and by one tag at a time", async () => {
    await standins().gateway.control("faults", {
      path: "/v1/catalog/services",
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({
        items: [
          { id: "s1", name: "a", display_name: "Scoped", type: "service", service_scope: "local", tags: ["x"] },
          { id: "s2", name: "b", display_name: "Unscoped", type: "service", tags: ["y"] },
          { id: "s3", name: "c", display_name: "Far", type: "service", service_scope: "remote", tags: ["x", "y"] },
        ],
      }),
    });
    await renderMarket();
    expect(card("Unscoped")).toHaveTextContent("local");
    await click(screen.getByRole("button", { name: "Local (stdio)" }));
    expect(cardTitles()).toEqual(["Scoped"]);
    await click(screen.getByRole("button", { name: "Remote" }));
    expect(cardTitles()).toEqual(["Far"]);
    await click(screen.getByRole("button", { name: "All", pressed: false }));
    const tags = within(screen.getByRole("group", { name: "Tags" }));
    await click(tags.getByRole("button", { name: "y" }));
    expect(cardTitles()).toEqual(["Unscoped", "Far"]);
    await click(tags.getByRole("button", { name: "y" }));
    expect(cardTitles()).toHaveLength(3);
  });

  it("keeps the panel open when its item is filtered out; search and tab changes close it", async () => {
    await renderMarket();
    await click(card("SQLite"));
    expect(panel()).toHaveAccessibleName("SQLite");
    await click(screen.getByRole("button", { name: "Remote" }));
    expect(panel()).toHaveAccessibleName("SQLite");
    typeSearch("s");
    expect(screen.queryByTestId("catalog-detail")).not.toBeInTheDocument();
    await click(screen.getByRole("button", { name: "All", pressed: false }));
    await click(card("Fetch"));
    await click(card("Fetch"));
    expect(screen.queryByTestId("catalog-detail")).not.toBeInTheDocument();
  });
});

describe("the catalog detail panel", () => {
  it("installs a local service on the daemon as a single file, then toggles it there", async () => {
    await renderMarket();
    await click(card("Fetch"));
    expect(panel()).toHaveTextContent("Transport: stdio");
    expect(panel()).toHaveTextContent("Local service — runs over stdio, usable only by local agents.");
    await click(within(panel()).getByRole("button", { name: "Install" }));
    await waitFor(() => expect(panel()).toHaveTextContent("Installed ✓"));
    const [install] = await standins().daemon.installs();
    expect(install).toMatchObject({ type: "mcp", name: "fetch", package_format: "single" });
    expect(install.content).toContain("server-fetch");
    expect(install.gateway_jwt).toBe(standins().token);

    await click(within(panel()).getByRole("button", { name: "Disable" }));
    await waitFor(() => expect(within(panel()).getByRole("button", { name: "Enable" })).toBeInTheDocument());
    const mcps = await (await fetch(`${standins().daemon.base}/mcps`)).json();
    expect(mcps.mcps.find((m: { name: string }) => m.name === "fetch")).toMatchObject({ enabled: false });
  });

  it("enables and disables a remote service for the account, whatever the daemon lists", async () => {
    await renderMarket();
    await click(card("Web Search"));
    expect(panel()).toHaveTextContent("Remote service — available to both local and remote agents.");
    expect(panel()).toHaveTextContent("Enabled — your local and remote agents connect this each run.");
    await click(within(panel()).getByRole("button", { name: "Disable" }));
    await waitFor(() =>
      expect(panel()).toHaveTextContent("Enable to make this available to your local and remote agents."),
    );
    expect(await gatewayCalls(standins().gateway, "/v1/catalog/installed/")).toEqual([
      "DELETE /v1/catalog/installed/ins-0001",
    ]);
    await click(within(panel()).getByRole("button", { name: "Enable" }));
    await waitFor(() => expect(within(panel()).getByRole("button", { name: "Disable" })).toBeInTheDocument());
    expect(card("Web Search")).toHaveTextContent("✓");
  });

  it("reports failed remote changes and installs behind their prefixes", async () => {
    const { gateway, daemon, alerts } = standins();
    await renderMarket();
    await gateway.control("faults", {
      path: "/v1/catalog/installed",
      method: "POST",
      status: 402,
      detail: "Out of credits",
    });
    await click(card("Knowledge Graph"));
    await click(within(panel()).getByRole("button", { name: "Enable" }));
    await waitFor(() => expect(alerts()).toEqual(["Enable failed: Out of credits"]));
    expect(within(panel()).getByRole("button", { name: "Enable" })).toBeEnabled();

    await daemon.fault({ method: "POST", path: "/workspace/install", status: 500, detail: "disk full" });
    await click(card("SQLite"));
    await click(within(panel()).getByRole("button", { name: "Install" }));
    await waitFor(() => expect(alerts()).toContain("Install failed: disk full"));
    expect(within(panel()).getByRole("button", { name: "Install" })).toBeEnabled();
  });
});

describe("answers that arrive late", () => {
  it("a tab's late failure shows only on that tab; an older answer never replaces a newer one", async () => {
    const { gateway } = standins();
    await renderMarket();
    await gateway.control("faults", { path: "/v1/catalog/skills", delayMs: 300, status: 500, detail: "catalog down" });
    await openMarketTab("Skills");
    expect(screen.getByText("Loading skills…")).toBeInTheDocument();
    await openMarketTab("Roles");
    await waitFor(() => expect(screen.getByText("Editor")).toBeInTheDocument());
    await new Promise((r) => setTimeout(r, 400));
    expect(screen.queryByText("Could not reach the catalog")).not.toBeInTheDocument();

    await gateway.control("faults", {
      path: "/v1/catalog/services",
      delayMs: 300,
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({ items: [{ id: "old", name: "old", display_name: "Stale", type: "service" }] }),
    });
    await openMarketTab("MCPs");
    await openMarketTab("Roles");
    await openMarketTab("MCPs");
    await waitFor(() => expect(cardTitles()).toHaveLength(5));
    await new Promise((r) => setTimeout(r, 400));
    expect(cardTitles()).toHaveLength(5);
  });

  it("refreshes the daemon's state every 10 seconds and stops when the page goes", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      const { daemon } = standins();
      const { unmount } = await renderMarket();
      await click(card("Browser Automation"));
      expect(within(panel()).getByRole("button", { name: "Disable" })).toBeInTheDocument();
      await fetch(`${daemon.base}/mcps/playwright/disable`, {
        method: "POST",
        headers: { Authorization: `Bearer ${daemon.token}` },
      });
      await act(async () => vi.advanceTimersByTime(DAEMON_REFRESH_MS - 1));
      await new Promise((r) => setTimeout(r, 100));
      expect(within(panel()).getByRole("button", { name: "Disable" })).toBeInTheDocument();
      await act(async () => vi.advanceTimersByTime(1));
      await waitFor(() => expect(within(panel()).getByRole("button", { name: "Enable" })).toBeInTheDocument());

      unmount();
      const shown = useMarketStore.getState().daemon;
      await fetch(`${daemon.base}/mcps/playwright/enable`, {
        method: "POST",
        headers: { Authorization: `Bearer ${daemon.token}` },
      });
      await act(async () => vi.advanceTimersByTime(3 * DAEMON_REFRESH_MS));
      await new Promise((r) => setTimeout(r, 100));
      expect(useMarketStore.getState().daemon).toBe(shown);
    } finally {
      vi.useRealTimers();
    }
  });
});
