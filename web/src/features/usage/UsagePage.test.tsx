// The Usage & credits page against the stand-in gateway: the four cards and the cap bar for each kind of
// plan, every failure text, the 30-second refresh and the refresh button, and stale answers.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { updateDaemonConfig } from "../../lib/settings/daemonConfig";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { UsagePage } from "./UsagePage";
import { REFRESH_MS } from "./usageController";
import { BAR_TITLE, CAP_REACHED_LINE, LOADING_TEXT, NOT_CONFIGURED, SESSION_EXPIRED, usageOn } from "./texts";

const gw = withStandinGateway();
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const cards = () =>
  Object.fromEntries(screen.getAllByTestId("usage-card").map((c) => [c.firstElementChild!.textContent, c])) as Record<
    string,
    HTMLElement
  >;
const cardText = (label: string) => [...cards()[label].children].slice(1).map((e) => e.textContent);
const banner = () => screen.queryByRole("alert")?.textContent;
const okJson = (body: unknown) => ({ status: 200, body: JSON.stringify(body), contentType: "application/json" });
const budgetLoads = async () => (await gw().requests("/v1/usage/budget")).length;
const setBudget = (budget: Record<string, unknown>) => gw().control("state/budget", budget, "PUT");

async function showPage() {
  const view = render(<UsagePage />);
  await waitFor(() => expect(screen.getByRole("button", { name: "Refresh" })).toBeEnabled());
  return view;
}

describe("the cards", () => {
  it("shows the plan, the wallet, the month's usage against the cap and the bar", async () => {
    render(<UsagePage />);
    expect(screen.getByText(LOADING_TEXT)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Refresh" })).toBeDisabled();
    await waitFor(() => expect(screen.getAllByTestId("usage-card")).toHaveLength(4));
    expect(screen.getByText(usageOn(gw().url))).toBeInTheDocument();
    expect(cardText("Plan")).toEqual(["Starter"]);
    expect(cardText("Credit balance (wallet)")).toEqual(["25,000", "≈ $25.00 spendable"]);
    expect(cardText("Plan usage this month")).toEqual(["12,346", "of 50,000 monthly cap"]);
    expect(cardText("Plan cap remaining")).toEqual(["37,655"]);
    expect(cards()["Plan cap remaining"]).toHaveClass("border-l-cat-teal");
    expect(screen.getByText(BAR_TITLE)).toBeInTheDocument();
    expect(screen.getByTestId("usage-bar")).toHaveStyle({ width: "24.7%" });
    expect(screen.getByTestId("usage-share").textContent).toBe("25%");
    expect(screen.queryByText(CAP_REACHED_LINE)).not.toBeInTheDocument();
    expect(screen.queryByText(LOADING_TEXT)).not.toBeInTheDocument();
  });

  it("shows a plan without a cap as unlimited, without a bar", async () => {
    await setBudget({ plan_name: null, credits_limit: null, monthly_credits_used: 800 });
    await showPage();
    expect(cardText("Plan")).toEqual(["—"]);
    expect(cardText("Plan usage this month")).toEqual(["800", "no monthly cap"]);
    expect(cardText("Plan cap remaining")).toEqual(["Unlimited"]);
    expect(screen.queryByText(BAR_TITLE)).not.toBeInTheDocument();
  });

  it("fills the bar and warns once the cap is spent", async () => {
    await setBudget({ plan_name: "Free", credits_limit: 1000, monthly_credits_used: 1500 });
    await showPage();
    expect(cardText("Plan cap remaining")).toEqual(["0", "cap reached"]);
    expect(cards()["Plan cap remaining"]).toHaveClass("border-l-danger");
    expect(screen.getByTestId("usage-bar")).toHaveStyle({ width: "100%" });
    expect(screen.getByTestId("usage-bar")).toHaveClass("bg-danger");
    expect(screen.getByTestId("usage-share").textContent).toBe("100%");
    expect(screen.getByText(CAP_REACHED_LINE)).toBeInTheDocument();
  });

  it("rounds a balance to dollars with two decimals", async () => {
    await gw().control("state/creditBalance", 12_345, "PUT");
    await showPage();
    expect(cardText("Credit balance (wallet)")).toEqual(["12,345", "≈ $12.35 spendable"]);
  });

  it("draws malformed figures as missing instead of failing", async () => {
    const odd = { plan_name: { n: 1 }, credits_limit: "100", monthly_credits_used: null, credits_exhausted: "yes" };
    await gw().fault({ method: "GET", path: "/v1/usage/budget", ...okJson(odd) });
    await gw().fault({ method: "GET", path: "/v1/usage/credits", ...okJson({ credit_balance: "1e9" }) });
    await showPage();
    expect(cardText("Plan")).toEqual(["—"]);
    expect(cardText("Credit balance (wallet)")).toEqual(["—", "unavailable"]);
    expect(cardText("Plan usage this month")).toEqual(["—", "no monthly cap"]);
    expect(cardText("Plan cap remaining")).toEqual(["Unlimited"]);
  });

  it("shows the rest when only the balance cannot be read", async () => {
    await gw().fault({ method: "GET", path: "/v1/usage/credits", status: 500, detail: "Wallet is down" });
    await showPage();
    expect(cardText("Credit balance (wallet)")).toEqual(["—", "unavailable"]);
    expect(cardText("Plan")).toEqual(["Starter"]);
    expect(banner()).toBeUndefined();
  });
});

describe("failures", () => {
  it("names the unconfigured gateway", async () => {
    updateDaemonConfig({ gatewayUrl: "" });
    await showPage();
    expect(screen.getByText(usageOn(""))).toHaveTextContent("Your own usage on the gateway");
    expect(banner()).toBe(`⚠ ${NOT_CONFIGURED}`);
    expect(screen.queryAllByTestId("usage-card")).toHaveLength(0);
  });

  it("asks to sign in again after a 401, and again on the next load", async () => {
    await gw().fault({ method: "GET", path: "/v1/usage/budget", status: 401, detail: "expired" });
    await showPage();
    expect(banner()).toBe(`⚠ ${SESSION_EXPIRED}`);
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Refresh" })).toBeEnabled());
    expect(banner()).toBe(`⚠ ${SESSION_EXPIRED}`);
  });

  it("shows the service's detail, keeping the figures shown before", async () => {
    await showPage();
    await gw().fault({ method: "GET", path: "/v1/usage/budget", status: 500, detail: "Usage store is down" });
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(banner()).toBe("⚠ Usage store is down"));
    expect(cardText("Plan")).toEqual(["Starter"]);
  });
});

describe("refreshing", () => {
  it("loads again every 30 seconds while shown, and never after the page is left", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const view = await showPage();
    expect(await budgetLoads()).toBe(1);
    await setBudget({ plan_name: "Team", credits_limit: 50000, monthly_credits_used: 20000 });

    act(() => vi.advanceTimersByTime(REFRESH_MS - 1));
    expect(await budgetLoads()).toBe(1);
    act(() => vi.advanceTimersByTime(1));
    await waitFor(() => expect(cardText("Plan")).toEqual(["Team"]));
    expect(await budgetLoads()).toBe(2);

    view.unmount();
    act(() => vi.advanceTimersByTime(3 * REFRESH_MS));
    await new Promise((r) => setTimeout(r, 100));
    expect(await budgetLoads()).toBe(2);
  });

  it("loads at once on the refresh button", async () => {
    await showPage();
    await setBudget({ plan_name: "Pro", credits_limit: 50000, monthly_credits_used: 1 });
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(cardText("Plan")).toEqual(["Pro"]));
  });

  it("never lets an older load's late answer overwrite a newer one", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const stale = {
      plan_name: "Stale",
      credits_limit: null,
      monthly_credits_used: 0,
      monthly_credits_remaining: 0,
      credits_exhausted: false,
    };
    await gw().fault({
      method: "GET",
      path: "/v1/usage/budget",
      status: 200,
      body: JSON.stringify(stale),
      contentType: "application/json",
      delayMs: 400,
    });
    render(<UsagePage />);
    await waitFor(async () => expect(await budgetLoads()).toBe(1));
    act(() => vi.advanceTimersByTime(REFRESH_MS));
    await waitFor(() => expect(cardText("Plan")).toEqual(["Starter"]));
    await act(() => new Promise((r) => setTimeout(r, 500)));
    expect(cardText("Plan")).toEqual(["Starter"]);
    expect(within(document.body).queryByText("Stale")).not.toBeInTheDocument();
  });
});
