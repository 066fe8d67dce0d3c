// The Roles tab against the stand-in gateway and daemon: listing and divisions, the local load, unload
// and install, and remote starts with their quota check, double clicks and failures.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useAgentsStore } from "../../../lib/agents/agentsStore";
import { usePanelStore } from "../../../lib/agents/panelStore";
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

const standins = withMarketStandins();

const startButton = (name: string) =>
  within(rowOf(name)).getByRole("button", { name: `Start an agent with the ${name} role` });

async function openRoles() {
  await renderMarket();
  await openMarketTab("Roles");
  await waitFor(() => expect(rowTitles()).toHaveLength(5));
}

/** Stops the demo's running remote agent, so a start stays within the plan's one free remote agent. */
async function freeTheQuota() {
  const { gateway, token } = standins();
  await fetch(`${gateway.url}/v1/agents/agt-research-0001/stop`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}` },
  });
}

const createdAgents = async () =>
  (await gatewayCalls(standins().gateway, "/v1/agents")).filter((c) => c === "POST /v1/agents");

describe("Roles tab listing", () => {
  it("lists roles by name, filters by division and searches names, descriptions and tags", async () => {
    await openRoles();
    expect(rowTitles()).toEqual(["Code Reviewer", "Data Analyst", "Editor", "Researcher", "Support Agent"]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("5 roles");
    const filter = screen.getByLabelText("Filter by division");
    expect(filter).toHaveAttribute("id", "role-division");
    expect([...filter.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "All divisions",
      "Customer support (1)",
      "Data analysis (1)",
      "Engineering (1)",
      "Research (1)",
      "Writing (1)",
    ]);
    fireEvent.change(filter, { target: { value: "customer-support" } });
    expect(rowTitles()).toEqual(["Support Agent"]);
    fireEvent.change(filter, { target: { value: "" } });
    typeSearch(" ENGINEERING ");
    expect(rowTitles()).toEqual(["Code Reviewer"]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("1 role");
  });

  it("puts a role without a usable first tag under Other, and labels its agent by name when it has no display name", async () => {
    await freeTheQuota();
    await standins().gateway.control("faults", {
      path: "/v1/catalog/roles",
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({
        items: [
          { id: "cat-role-editor", name: "editor", display_name: "", type: "role", tags: [" "] },
          { id: "r2", name: "b", display_name: "B", type: "role", tags: ["x"] },
        ],
      }),
    });
    await renderMarket();
    await openMarketTab("Roles");
    await waitFor(() => expect(screen.getByLabelText("Filter by division")).toHaveTextContent("Other (1)"));
    await click(screen.getByRole("button", { name: "Start an agent with the role" }));
    await waitFor(() => expect(usePanelStore.getState().agentTabs.map((a) => a.label)).toEqual(["editor"]));
  });
});

describe("Roles on the local agent", () => {
  it("loads and unloads a listed role, and installs one the daemon lacks", async () => {
    const { daemon } = standins();
    await openRoles();
    await click(rowOf("Researcher"));
    const dialog = screen.getByRole("dialog", { name: "Researcher" });
    expect(dialog).toHaveTextContent("Research");
    expect(dialog).toHaveTextContent("Includes skillspdf-summarizer");
    await click(within(dialog).getByRole("button", { name: "Load onto local agent" }));
    await waitFor(() => expect(within(rowOf("Researcher")).getByText("loaded")).toBeInTheDocument());
    await click(within(dialog).getByRole("button", { name: "Unload from local agent" }));
    await waitFor(() => expect(within(rowOf("Researcher")).queryByText("loaded")).not.toBeInTheDocument());
    fireEvent.keyDown(window, { key: "Escape" });

    await click(rowOf("Editor"));
    const editor = screen.getByRole("dialog", { name: "Editor" });
    await click(within(editor).getByRole("button", { name: "Install for local agent" }));
    await waitFor(() =>
      expect(within(editor).getByRole("button", { name: "Load onto local agent" })).toBeInTheDocument(),
    );
    expect(await daemon.installs()).toEqual([
      expect.objectContaining({ type: "role", name: "editor", package_format: "single" }),
    ]);
  });
});

describe("Starting a remote agent with a role", () => {
  it("within the quota: creates, runs, connects and opens the agent in the chat panel", async () => {
    await freeTheQuota();
    await openRoles();
    await click(rowOf("Editor"));
    await click(screen.getByRole("button", { name: "Start a remote agent as Editor →" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const [agent] = usePanelStore.getState().agentTabs;
    expect(agent).toMatchObject({ type: "remote", label: "Editor", running: true, role_name: "Editor" });
    expect(usePanelStore.getState().activeTab).toBe(agent.id);
    const sent = (await standins().gateway.requests("/v1/agents")).filter((r) => !r.path.endsWith("/stop"));
    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual([
      "GET /v1/agents/quota",
      "POST /v1/agents",
      `POST /v1/agents/${agent.id}/run`,
    ]);
    expect(JSON.parse(sent[1].body)).toEqual({ type: "remote", label: "Editor", catalog_role_id: "cat-role-editor" });
  });

  it("beyond the quota: asks first; Cancel keeps the dialog, Start anyway starts without asking again", async () => {
    await openRoles();
    await click(startButton("Data Analyst"));
    const dialog = await screen.findByRole("dialog", { name: "Data Analyst" });
    expect(dialog).toHaveTextContent(
      "This exceeds your plan's 1 free remote agent — running it costs ~120 credits/hour while it's on.",
    );
    await click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(dialog).toHaveTextContent("Start a remote agent as Data Analyst →");
    await click(within(dialog).getByRole("button", { name: "Start a remote agent as Data Analyst →" }));
    await click(await within(dialog).findByRole("button", { name: "Start anyway" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const calls = await gatewayCalls(standins().gateway, "/v1/agents");
    expect(calls.filter((c) => c === "GET /v1/agents/quota")).toHaveLength(2);
    expect(await createdAgents()).toHaveLength(1);
    expect(useAgentsStore.getState().agents.map((a) => a.label)).toEqual(["Data Analyst"]);
  });

  it("a double click on Start creates one agent: the button is disabled from the first click until the start ends", async () => {
    await freeTheQuota();
    await openRoles();
    const button = startButton("Support Agent");
    fireEvent.click(button);
    fireEvent.click(button);
    expect(button).toBeDisabled();
    expect(button).toHaveTextContent("…");
    // Another role's start is not held up by this one.
    expect(startButton("Editor")).toBeEnabled();
    await waitFor(() => expect(usePanelStore.getState().agentTabs).toHaveLength(1));
    await waitFor(() => expect(startButton("Support Agent")).toBeEnabled());
    expect(await createdAgents()).toHaveLength(1);
  });

  it("shows a failed start from a row in the tab, and one from the dialog in the dialog", async () => {
    const { gateway } = standins();
    await freeTheQuota();
    await gateway.control("faults", {
      path: "/v1/agents",
      method: "POST",
      status: 503,
      detail: "No capacity right now",
      times: 2,
    });
    await openRoles();
    await click(startButton("Editor"));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("⚠ No capacity right now"));

    await click(rowOf("Editor"));
    const dialog = screen.getByRole("dialog", { name: "Editor" });
    await click(within(dialog).getByRole("button", { name: "Start a remote agent as Editor →" }));
    await waitFor(() => expect(dialog).toHaveTextContent("⚠ No capacity right now"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByText(/No capacity/)).not.toBeInTheDocument();
  });
});
