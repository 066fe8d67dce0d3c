// The Tasks page against the stand-in gateway: the list, its filters and states, and every card action.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { useModelStore } from "../../lib/agents/modelStore";
import { agentsApi } from "../../lib/api/agents";
import type { ScheduledTask } from "../../lib/api/types";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { TasksPage } from "./TasksPage";
import { useTasksStore } from "./tasksStore";

const standin = withStandinGateway();
const RESEARCH = "agt-research-0001";
const INBOX = "agt-inbox-0002";

beforeEach(() => {
  useAgentsStore.setState({ agents: [], loading: false, error: null });
  useModelStore.setState({ models: [], selectedModel: null, loading: false });
  vi.stubGlobal("alert", vi.fn());
  vi.stubGlobal(
    "confirm",
    vi.fn(() => true),
  );
});
afterEach(() => vi.unstubAllGlobals());

async function renderPage() {
  const view = render(<TasksPage />);
  await waitFor(() => expect(screen.queryByTestId("tasks-loading")).not.toBeInTheDocument());
  await waitFor(() => expect(useAgentsStore.getState().loading).toBe(false));
  return view;
}

const cardIds = () => screen.queryAllByTestId("task-card").map((c) => c.dataset.taskId);
const card = (id: string) => screen.getAllByTestId("task-card").find((c) => c.dataset.taskId === id)!;
const chips = () =>
  within(screen.getByRole("group"))
    .getAllByRole("button")
    .map((b) => b.textContent);
const gatewayTask = async (id: string) => (await standin().state<ScheduledTask[]>("tasks")).find((t) => t.id === id);
const writes = async () => (await standin().requests("/v1/tasks")).filter((r) => r.method !== "GET");

function expand(id: string) {
  fireEvent.click(within(card(id)).getAllByRole("button")[0]);
}

async function clickAction(id: string, name: string) {
  expand(id);
  fireEvent.click(within(card(id)).getByRole("button", { name }));
}

describe("the task list", () => {
  it("shows the loading line, then every task with its agent and the chip counts", async () => {
    await standin().fault({ path: "/v1/tasks", delayMs: 200 });
    render(<TasksPage />);
    expect(screen.getByTestId("tasks-loading")).toHaveTextContent(/^⠋ Loading tasks…$/);
    await waitFor(() => expect(cardIds()).toEqual(["tsk-0001", "tsk-0002", "tsk-0003", "tsk-0004"]));
    await waitFor(() => expect(within(card("tsk-0003")).getByTitle("Inbox Triage")).toBeInTheDocument());
    expect(chips()).toEqual(["All (4)", "Active (3)", "Paused (1)"]);
    expect(within(card("tsk-0003")).getByTestId("task-status")).toHaveTextContent("disabled");
  });

  it.each([
    ["Active (3)", ["tsk-0001", "tsk-0002", "tsk-0004"]],
    ["Paused (1)", ["tsk-0003"]],
  ])("filters by state with %s, counting over the whole list", async (chip, ids) => {
    await renderPage();
    fireEvent.click(screen.getByRole("button", { name: chip }));
    expect(cardIds()).toEqual(ids);
    expect(screen.getByRole("button", { name: chip })).toHaveAttribute("aria-pressed", "true");
    expect(chips()).toEqual(["All (4)", "Active (3)", "Paused (1)"]);
  });

  it("asks the gateway for one agent's tasks when the agent filter changes", async () => {
    await renderPage();
    fireEvent.change(screen.getByRole("combobox", { name: "All agents" }), { target: { value: INBOX } });
    await waitFor(() => expect(cardIds()).toEqual(["tsk-0003", "tsk-0004"]));
    expect((await standin().lastRequest("/v1/tasks")).path).toBe(`/v1/tasks?agent_id=${INBOX}`);
  });

  it("drops a slow earlier answer that arrives after the filter changed", async () => {
    await standin().fault({ method: "GET", path: "/v1/tasks", delayMs: 400 });
    render(<TasksPage />);
    await waitFor(() => expect(useAgentsStore.getState().agents).toHaveLength(2));
    fireEvent.change(screen.getByRole("combobox", { name: "All agents" }), { target: { value: INBOX } });
    await waitFor(() => expect(cardIds()).toEqual(["tsk-0003", "tsk-0004"]));
    // The first (all agents) answer comes in after the newer one and must not replace it.
    await new Promise((r) => setTimeout(r, 500));
    expect(cardIds()).toEqual(["tsk-0003", "tsk-0004"]);
    expect(screen.queryByTestId("tasks-loading")).not.toBeInTheDocument();
  });

  it("drops an answer that arrives after the page was left", async () => {
    await standin().fault({ method: "GET", path: "/v1/tasks", delayMs: 200 });
    const view = render(<TasksPage />);
    view.unmount();
    await new Promise((r) => setTimeout(r, 300));
    expect(useTasksStore.getState().tasks).toEqual([]);
  });

  it("a failed first load shows only the failure with Retry: no chips counting nothing, no empty notice", async () => {
    await standin().fault({ method: "GET", path: "/v1/tasks", refuse: true });
    render(<TasksPage />);
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("⚠ Could not reach");
    expect(screen.queryByRole("button", { name: /^All \(/ })).not.toBeInTheDocument();
    expect(screen.queryByText("No tasks yet. Create one to get started.")).not.toBeInTheDocument();
    fireEvent.click(within(alert).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(cardIds()).toHaveLength(4));
    expect(screen.getByRole("button", { name: "All (4)" })).toBeInTheDocument();
  });

  it("shows a failed load with Retry, above the previous list", async () => {
    await renderPage();
    await standin().fault({ method: "GET", path: "/v1/tasks", status: 503, detail: "tasks service down" });
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("⚠ tasks service down");
    expect(cardIds()).toHaveLength(4);
    fireEvent.click(within(alert).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
    expect(cardIds()).toHaveLength(4);
  });

  it.each([
    ["the whole list", "All (0)", "No tasks yet. Create one to get started."],
    ["the paused ones", "Paused (0)", "No paused tasks."],
  ])("says when there are no tasks in %s", async (_, chip, notice) => {
    await standin().control("state/tasks", [], "PUT");
    await renderPage();
    fireEvent.click(screen.getByRole("button", { name: chip }));
    expect(screen.getByText(notice)).toBeInTheDocument();
    expect(screen.getByText("◷")).toBeInTheDocument();
  });

  it("without agents: the notice and a disabled New Task, yet the loaded cards show (as Unknown agent)", async () => {
    const orphan = { ...(await gatewayTask("tsk-0001")), agent_id: "gone" };
    await agentsApi.remove(RESEARCH);
    await agentsApi.remove(INBOX);
    await standin().control("state/tasks", [orphan], "PUT");
    await renderPage();
    expect(screen.getByText("No agents yet.")).toBeInTheDocument();
    expect(screen.getByText("Add an agent on the Overview page, then create tasks for it.")).toBeInTheDocument();
    const button = screen.getByRole("button", { name: "+ New Task" });
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("title", "Add an agent first (Overview page)");
    expect(within(card("tsk-0001")).getByTitle("Unknown agent")).toBeInTheDocument();
  });
});

describe("card actions", () => {
  it("▶ Run now triggers the task and reloads the list, which comes back folded", async () => {
    await renderPage();
    await clickAction("tsk-0002", "▶ Run now");
    expect(within(card("tsk-0002")).getByRole("button", { name: "…" })).toBeDisabled();
    expect(within(card("tsk-0002")).getByRole("button", { name: "⏸ Pause" })).toBeDisabled();
    expect(within(card("tsk-0002")).getByRole("button", { name: "🗑 Delete" })).toBeDisabled();
    expect(within(card("tsk-0002")).getByRole("checkbox")).toBeDisabled();
    await waitFor(() =>
      expect(within(card("tsk-0002")).getAllByRole("button")[0]).toHaveAttribute("aria-expanded", "false"),
    );
    expect((await writes()).map((r) => [r.method, r.path])).toEqual([["POST", "/v1/tasks/tsk-0002/trigger"]]);
  });

  it.each([
    ["tsk-0001", "⏸ Pause", '{"state":"paused"}', "paused", "paused"],
    ["tsk-0003", "▶ Resume", '{"state":"scheduled"}', "scheduled", "scheduled"],
  ])("%s: %s sends %s", async (id, button, body, state, badge) => {
    await renderPage();
    await clickAction(id, button);
    await waitFor(async () => expect((await gatewayTask(id))?.state).toBe(state));
    expect((await writes()).map((r) => [r.method, r.body])).toEqual([["PATCH", body]]);
    await waitFor(() => expect(within(card(id)).getByTestId("task-status")).toHaveTextContent(badge));
  });

  it("the verify switch sends the new value", async () => {
    await renderPage();
    expand("tsk-0002");
    fireEvent.click(within(card("tsk-0002")).getByRole("checkbox", { name: /Verify result/ }));
    await waitFor(async () => expect((await gatewayTask("tsk-0002"))?.verify).toBe(true));
    expect((await writes()).map((r) => r.body)).toEqual(['{"verify":true}']);
  });

  it("an expanded card fetches the models; choosing none saves an empty model id", async () => {
    await renderPage();
    expand("tsk-0001");
    const select = within(card("tsk-0001")).getByRole("combobox", { name: "Model (LLM endpoint)" });
    await waitFor(() => expect(select).toBeEnabled());
    expect(select).toHaveValue("gpt-4.1-mini");
    fireEvent.change(select, { target: { value: "" } });
    expect(within(card("tsk-0001")).getByText("saving…")).toBeInTheDocument();
    expect(select).toBeDisabled();
    await waitFor(async () => expect((await gatewayTask("tsk-0001"))?.model_id).toBeNull());
    expect((await writes()).map((r) => r.body)).toEqual(['{"model_id":""}']);
  });

  it("🗑 Delete asks first; No sends nothing, Yes deletes", async () => {
    vi.mocked(window.confirm).mockReturnValueOnce(false);
    await renderPage();
    await clickAction("tsk-0002", "🗑 Delete");
    await waitFor(() => expect(window.confirm).toHaveBeenCalledWith('Delete task "Weekly paper scan"?'));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(await writes()).toEqual([]);
    expect(cardIds()).toContain("tsk-0002");

    fireEvent.click(within(card("tsk-0002")).getByRole("button", { name: "🗑 Delete" }));
    await waitFor(() => expect(cardIds()).not.toContain("tsk-0002"));
    expect((await writes()).map((r) => [r.method, r.path])).toEqual([["DELETE", "/v1/tasks/tsk-0002"]]);
  });

  it("waits for the desktop's answer to the delete question", async () => {
    let answer!: (yes: boolean) => void;
    vi.mocked(window.confirm).mockReturnValueOnce(new Promise<boolean>((ok) => (answer = ok)) as unknown as boolean);
    await renderPage();
    await clickAction("tsk-0002", "🗑 Delete");
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(await writes()).toEqual([]);
    answer(true);
    await waitFor(() => expect(cardIds()).not.toContain("tsk-0002"));
  });

  it("shows a failed action in a message box and keeps the list as it was", async () => {
    await renderPage();
    await standin().fault({
      method: "POST",
      path: "/v1/tasks/tsk-0001/trigger",
      status: 409,
      detail: "Task is already running",
    });
    await clickAction("tsk-0001", "▶ Run now");
    await waitFor(() => expect(window.alert).toHaveBeenCalledWith("Task is already running"));
    expect(within(card("tsk-0001")).getByRole("button", { name: "▶ Run now" })).toBeEnabled();
    expect((await standin().requests("/v1/tasks")).filter((r) => r.method === "GET")).toHaveLength(1);
  });
});
