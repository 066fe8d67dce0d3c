// The catalog detail panel's remote start of a role, against the stand-in gateway.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { usePanelStore } from "../../../lib/agents/panelStore";
import { gatewayCalls, withMarketStandins } from "../market.testkit";
import { readCatalogItems } from "../../../lib/api/catalog";
import { RoleRemoteStart } from "./RoleRemoteStart";

const standins = withMarketStandins();

const [role] = readCatalogItems({
  items: [{ id: "cat-role-reviewer", name: "code-reviewer", display_name: "Code Reviewer", type: "role", tags: [] }],
});
const click = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));
const posts = async () => (await gatewayCalls(standins().gateway, "/v1/agents")).filter((c) => c.startsWith("POST"));

describe("RoleRemoteStart", () => {
  it("asks beyond the quota; Start anyway starts once, without a second check", async () => {
    render(<RoleRemoteStart item={role} />);
    expect(
      screen.getByText("Creates a remote agent with this role's instructions in its system prompt."),
    ).toBeInTheDocument();
    await click("Start remote agent with this role");
    await screen.findByText(
      "This exceeds your plan's 1 free remote agent — running it costs ~120 credits/hour while it's on.",
    );
    expect(screen.queryByText(/Creates a remote agent/)).not.toBeInTheDocument();
    await click("Cancel");
    await click("Start remote agent with this role");
    const anyway = await screen.findByRole("button", { name: "Start anyway" });
    fireEvent.click(anyway);
    fireEvent.click(anyway);
    await waitFor(() => expect(usePanelStore.getState().agentTabs.map((a) => a.label)).toEqual(["Code Reviewer"]));
    expect(screen.getByRole("button", { name: "Start remote agent with this role" })).toBeEnabled();
    const calls = await gatewayCalls(standins().gateway, "/v1/agents");
    expect(calls.filter((c) => c.endsWith("/quota"))).toHaveLength(2);
    expect((await posts()).filter((c) => c === "POST /v1/agents")).toHaveLength(1);
  });

  it("asks too when the allowance cannot be checked, and shows a failed start", async () => {
    const { gateway } = standins();
    await gateway.control("faults", { path: "/v1/agents/quota", status: 500, detail: "quota service down" });
    await gateway.control("faults", {
      path: "/v1/agents",
      method: "POST",
      status: 500,
      detail: "Could not create the agent",
    });
    render(<RoleRemoteStart item={role} />);
    await click("Start remote agent with this role");
    await screen.findByText(
      "Your plan's free remote agent allowance could not be checked — running it may cost credits while it's on.",
    );
    await click("Start anyway");
    await screen.findByText("⚠ Could not create the agent");
    expect(usePanelStore.getState().agentTabs).toEqual([]);
  });
});
