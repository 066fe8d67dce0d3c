// The Services tab against the stand-in connector gateway: listing, search and categories, connect with
// and without the vendor's consent (the consent poll on fake timers, the reload on window focus),
// disconnect, failures and the logo's fallback.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  click,
  gatewayCalls,
  openMarketTab,
  renderMarket,
  rowOf,
  rowTitles,
  typeSearch,
  withMarketStandins,
} from "../market.testkit";
import { CONSENT_POLL_MS, CONSENT_WINDOW_MS } from "./connectorsController";

const standins = withMarketStandins();

afterEach(() => vi.useRealTimers());

const rowButton = (name: string) => within(rowOf(name)).getAllByRole("button").at(-1)!;
const listCalls = async () =>
  (await gatewayCalls(standins().gateway, "/v1/connectors")).filter((c) => c === "GET /v1/connectors");
const connectorCatalog = (items: Record<string, unknown>[]) =>
  standins().gateway.control("faults", {
    gateway: "mcp",
    path: "/v1/connectors",
    status: 200,
    contentType: "application/json",
    body: JSON.stringify(items),
  });

async function openServices() {
  await renderMarket();
  await openMarketTab("Services");
  await waitFor(() => expect(rowTitles()).toHaveLength(8));
}

/** The user approves in the browser: the consent page's Approve link. */
const approve = (consentUrl: string) => fetch(`${consentUrl}?decision=allow`);

/** Lets the poll's timer fire and its request come back. */
async function tick(ms: number) {
  await act(async () => vi.advanceTimersByTime(ms));
  await act(() => new Promise((r) => setTimeout(r, 60)));
}

describe("Services tab listing", () => {
  it("lists connectors by name with the count of apps and of connected ones over the whole list", async () => {
    await openServices();
    expect(rowTitles()).toEqual([
      "arXiv",
      "GitHub",
      "Google Calendar",
      "Linear",
      "Notion",
      "Sentry",
      "Stripe",
      "Weather",
    ]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("8 apps · 1 connected");
    expect(rowButton("Notion")).toHaveAccessibleName("Connected Notion");
    expect(rowButton("Google Calendar")).toHaveAccessibleName("Resume Google Calendar");
    expect(rowButton("Sentry")).toHaveAccessibleName("Connect Sentry");
    expect(rowOf("Stripe")).toHaveTextContent("Vendor tools proxied through the gateway.");
    typeSearch("proxied");
    expect(rowTitles()).toEqual(["Stripe"]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("1 app · 1 connected");
    typeSearch("  ISSUES ");
    expect(rowTitles()).toEqual(["GitHub", "Linear", "Sentry"]);
  });

  it("filters by category, with Other for a blank one; an unknown status reads as not connected", async () => {
    await connectorCatalog([
      { name: "a", display_name: "Alpha", category: "  ", status: "suspended" },
      { name: "b", display_name: "Beta", category: "data", status: "active" },
      { name: "c", display_name: "Gamma", category: "data", status: "revoked" },
    ]);
    await renderMarket();
    await openMarketTab("Services");
    await waitFor(() => expect(rowTitles()).toHaveLength(3));
    const filter = screen.getByLabelText("Filter by category");
    expect(filter).toHaveAttribute("id", "connector-category");
    expect([...filter.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "All categories",
      "data (2)",
      "Other (1)",
    ]);
    fireEvent.change(filter, { target: { value: "Other" } });
    expect(rowTitles()).toEqual(["Alpha"]);
    expect(rowButton("Alpha")).toHaveAccessibleName("Connect Alpha");
    await click(rowOf("Alpha"));
    expect(screen.getByRole("dialog", { name: "Alpha" })).toHaveTextContent("Not connected");
  });

  it("shows a load failure with Retry, and the list again once a load succeeds", async () => {
    await standins().gateway.control("faults", {
      gateway: "mcp",
      path: "/v1/connectors",
      status: 502,
      detail: "Connector gateway down",
    });
    await renderMarket();
    await openMarketTab("Services");
    await waitFor(() => expect(screen.getByText("Could not load connectors")).toBeInTheDocument());
    expect(screen.getByRole("alert")).toHaveTextContent("Connector gateway down");
    expect(screen.queryByTestId("tab-count")).not.toBeInTheDocument();
    await click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(rowTitles()).toHaveLength(8));
  });

  it("shows the logo from the embedded pictures, and initials when there is none", async () => {
    await openServices();
    const logo = rowOf("Weather").querySelector("img")!;
    expect(logo).toHaveAttribute("src", "/logos/weather.png");
    fireEvent.error(logo);
    expect(within(rowOf("Weather")).getByTestId("initials-avatar")).toHaveTextContent("W");
    expect(rowOf("GitHub").querySelector("img")).toHaveAttribute("src", "/logos/github.png");
  });
});

describe("connecting", () => {
  it("connects a public server at once: no consent page, no poll", async () => {
    await openServices();
    await click(rowButton("arXiv"));
    await waitFor(() => expect(rowButton("arXiv")).toHaveAccessibleName("Connected arXiv"));
    expect(standins().opened()).toEqual([]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("2 connected");
  });

  it("opens the vendor's consent page and polls every 3 s until this connector is active, though another already is", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    await openServices();
    await click(rowButton("GitHub"));
    await waitFor(() => expect(rowButton("GitHub")).toHaveAccessibleName("Resume GitHub"));
    const [consentPage] = standins().opened();
    expect(consentPage).toMatch(/\/__consent\/github$/);
    const before = (await listCalls()).length;

    await tick(CONSENT_POLL_MS);
    await waitFor(async () => expect((await listCalls()).length).toBe(before + 1));
    await approve(consentPage);
    await tick(CONSENT_POLL_MS);
    await waitFor(() => expect(rowButton("GitHub")).toHaveAccessibleName("Connected GitHub"));
    const settled = (await listCalls()).length;
    await tick(5 * CONSENT_POLL_MS);
    expect((await listCalls()).length).toBe(settled);
  });

  it("gives up after 180 s without an answer from the vendor", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    await openServices();
    await click(rowButton("Linear"));
    await waitFor(() => expect(rowButton("Linear")).toHaveAccessibleName("Resume Linear"));
    const before = (await listCalls()).length;
    for (let t = 0; t < CONSENT_WINDOW_MS; t += 30_000) await tick(30_000);
    const polled = (await listCalls()).length - before;
    expect(polled).toBeGreaterThanOrEqual(55);
    expect(polled).toBeLessThanOrEqual(60);
    await tick(10 * CONSENT_POLL_MS);
    expect((await listCalls()).length - before).toBe(polled);
  });

  it("picks up the approval when the window regains focus", async () => {
    await openServices();
    await click(rowButton("Sentry"));
    await waitFor(() => expect(rowButton("Sentry")).toHaveAccessibleName("Resume Sentry"));
    await approve(standins().opened()[0]);
    await act(async () => window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(rowButton("Sentry")).toHaveAccessibleName("Connected Sentry"));
  });

  it("connects from the dialog and disconnects an active connector there", async () => {
    await openServices();
    await click(rowButton("Notion"));
    const dialog = screen.getByRole("dialog", { name: "Notion" });
    expect(dialog).toHaveTextContent("Connected — its tools appear to your agents through the gateway.");
    expect(dialog).toHaveTextContent("One sign-in");
    expect(within(dialog).getByTestId("setup-bars").querySelectorAll('[data-filled="true"]')).toHaveLength(2);
    await click(within(dialog).getByRole("button", { name: "Disconnect" }));
    await waitFor(() => expect(dialog).toHaveTextContent("Connect Notion →"));
    expect(dialog).toHaveTextContent("Enables for all your agents, local and remote.");
    expect(await gatewayCalls(standins().gateway, "/v1/connectors/notion")).toEqual([
      "POST /v1/connectors/notion/disable",
    ]);

    await click(within(dialog).getByRole("button", { name: "Connect Notion →" }));
    await waitFor(() => expect(dialog).toHaveTextContent("Resume connecting →"));
    expect(dialog).toHaveTextContent("Authorization started — finish consent in your browser, then return here.");
  });

  it("opens nothing but a web address as the consent page", async () => {
    await standins().gateway.fault({
      gateway: "mcp",
      path: "/v1/connectors/linear/enable",
      status: 200,
      contentType: "application/json",
      body: '{"authorize_url":"file:///etc/passwd"}',
    });
    await openServices();
    await click(rowButton("Linear"));
    await waitFor(() => expect(rowButton("Linear")).toBeEnabled());
    expect(standins().opened()).toEqual([]);
  });

  it("reports a refused connect and does not reload the list", async () => {
    await openServices();
    const before = (await listCalls()).length;
    await click(rowButton("Stripe"));
    await waitFor(() =>
      expect(standins().alerts()).toEqual([
        "Connect failed: This connector needs an API key — add it through the gateway API",
      ]),
    );
    expect((await listCalls()).length).toBe(before);
    expect(rowButton("Stripe")).toBeEnabled();
  });
});
