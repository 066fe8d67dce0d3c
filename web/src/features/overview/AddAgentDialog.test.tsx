import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { AddAgentDialog } from "./AddAgentDialog";

const standin = withStandinGateway();

beforeEach(() => useAgentsStore.setState({ agents: [], loading: false, error: null }));

const labelField = () => screen.getByRole("textbox");
const submit = () => screen.getByRole("button", { name: /^(Add agent|Adding…)$/ });
const chooseType = (type: "Local" | "Remote") =>
  fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${type}$`, "i") }));
const agentPosts = async () =>
  (await standin().requests("/v1/agents")).filter((r) => r.method === "POST").map((r) => JSON.parse(r.body));

async function rolesLoaded() {
  chooseType("Remote");
  return screen.findByRole("combobox");
}

describe("AddAgentDialog", () => {
  it("opens on a local agent with the label focused and the submit disabled until a label is typed", () => {
    render(<AddAgentDialog onClose={vi.fn()} />);
    expect(screen.getByRole("dialog", { name: "Add Agent" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /^local$/i })).toHaveAttribute("aria-pressed", "true");
    expect(labelField()).toHaveFocus();
    expect(labelField()).toHaveAttribute("placeholder", "My Desktop");
    expect(submit()).toBeDisabled();
    fireEvent.change(labelField(), { target: { value: "   " } });
    expect(submit()).toBeDisabled();
    chooseType("Remote");
    expect(labelField()).toHaveAttribute("placeholder", "Remote worker 1");
  });

  it("offers the catalog's roles for remote agents only, with the chosen role's description", async () => {
    render(<AddAgentDialog onClose={vi.fn()} />);
    const select = await rolesLoaded();
    expect(
      within(select)
        .getAllByRole("option")
        .map((o) => [o.getAttribute("value"), o.textContent]),
    ).toEqual([
      ["", "No role — general-purpose agent"],
      ["cat-role-researcher", "Researcher"],
      ["cat-role-editor", "Editor"],
      ["cat-role-analyst", "Data Analyst"],
      ["cat-role-support", "Support Agent"],
      ["cat-role-reviewer", "Code Reviewer"],
    ]);
    fireEvent.change(select, { target: { value: "cat-role-editor" } });
    expect(screen.getByText("Tightens prose and checks facts.")).toBeInTheDocument();
    chooseType("Local");
    expect(screen.queryByRole("combobox")).not.toBeInTheDocument();
    expect((await standin().requests("/v1/catalog/roles")).length).toBeGreaterThan(0);
  });

  it("creates a remote agent with its role by Enter, appends it and closes", async () => {
    const onClose = vi.fn();
    render(<AddAgentDialog onClose={onClose} />);
    fireEvent.change(await rolesLoaded(), { target: { value: "cat-role-researcher" } });
    fireEvent.change(labelField(), { target: { value: "  Night shift  " } });
    fireEvent.submit(labelField());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await agentPosts()).toEqual([
      { type: "remote", label: "Night shift", catalog_role_id: "cat-role-researcher" },
    ]);
    expect(useAgentsStore.getState().agents.at(-1)).toMatchObject({
      label: "Night shift",
      role_name: "Researcher",
      running: false,
    });
  });

  it("sends no role for a local agent, even one chosen before switching back", async () => {
    const onClose = vi.fn();
    render(<AddAgentDialog onClose={onClose} />);
    fireEvent.change(await rolesLoaded(), { target: { value: "cat-role-editor" } });
    chooseType("Local");
    fireEvent.change(labelField(), { target: { value: "Laptop" } });
    fireEvent.click(submit());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await agentPosts()).toEqual([{ type: "local", label: "Laptop" }]);
  });

  it("shows a failure, stays open and can be sent again", async () => {
    await standin().fault({ method: "POST", path: "/v1/agents", status: 402, detail: "Your plan allows 3 agents" });
    const onClose = vi.fn();
    render(<AddAgentDialog onClose={onClose} />);
    fireEvent.change(labelField(), { target: { value: "Fourth" } });
    fireEvent.click(submit());
    expect(submit()).toHaveTextContent("Adding…");
    expect(submit()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeEnabled();
    expect(await screen.findByRole("alert")).toHaveTextContent("⚠ Your plan allows 3 agents");
    expect(submit()).toHaveTextContent("Add agent");
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(submit());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it("without the catalog offers no roles", async () => {
    await standin().fault({ path: "/v1/catalog/roles", status: 500, detail: "down" });
    render(<AddAgentDialog onClose={vi.fn()} />);
    chooseType("Remote");
    await waitFor(async () => expect(await standin().requests("/v1/catalog/roles")).toHaveLength(1));
    expect(screen.queryByRole("combobox")).not.toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("an answer that arrives after closing lands in the list but closes no later dialog", async () => {
    await standin().fault({ method: "POST", path: "/v1/agents", delayMs: 300 });
    const first = vi.fn();
    const { unmount } = render(<AddAgentDialog onClose={first} />);
    fireEvent.change(labelField(), { target: { value: "Slow" } });
    fireEvent.click(submit());
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(first).toHaveBeenCalledTimes(1);
    unmount();
    const second = vi.fn();
    render(<AddAgentDialog onClose={second} />);
    await waitFor(() => expect(useAgentsStore.getState().agents.map((a) => a.label)).toEqual(["Slow"]));
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
  });
});
