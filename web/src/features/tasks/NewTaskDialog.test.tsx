// The New Task dialog against the stand-in gateway (models and task creation).
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useModelStore } from "../../lib/agents/modelStore";
import type { Agent } from "../../lib/api/types";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { writeSelectedModel } from "../../lib/settings/storedKeys";
import { NewTaskDialog } from "./NewTaskDialog";
import { SCHEDULE_PRESETS } from "./schedulePresets";

const standin = withStandinGateway();

const agents: Agent[] = [
  {
    id: "agt-research-0001",
    type: "remote",
    label: "Research Assistant",
    running: true,
    task_count: 2,
    role_name: null,
  },
  { id: "agt-inbox-0002", type: "remote", label: "Inbox Triage", running: false, task_count: 2, role_name: null },
];

beforeEach(() => useModelStore.setState({ models: [], selectedModel: null, loading: false }));

const field = (name: RegExp) => screen.getByRole("textbox", { name });
const select = (name: RegExp) => screen.getByRole("combobox", { name });
const createButton = () => screen.getByRole("button", { name: /^(Create|Creating…)$/ });
const posted = async () =>
  (await standin().requests("/v1/tasks")).filter((r) => r.method === "POST").map((r) => r.body);

async function renderDialog(props: Partial<Parameters<typeof NewTaskDialog>[0]> = {}) {
  const onClose = vi.fn();
  render(<NewTaskDialog agents={agents} onClose={onClose} {...props} />);
  await waitFor(() => expect(select(/Model/)).toBeEnabled());
  return onClose;
}

describe("NewTaskDialog", () => {
  it("opens on the first agent, fetches the models and takes the first one, with the default schedule", async () => {
    await renderDialog();
    expect(screen.getByRole("dialog", { name: "New Task" })).toBeInTheDocument();
    expect(
      within(select(/Agent/))
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["Research Assistant (remote)", "Inbox Triage (remote)"]);
    expect(select(/Agent/)).toHaveValue("agt-research-0001");
    expect(
      within(select(/Model/))
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["GPT-4.1 mini", "Claude Sonnet", "llama-small"]);
    expect(select(/Model/)).toHaveValue("gpt-4.1-mini");
    expect(field(/Schedule/)).toHaveValue("every 1h");
    expect(createButton()).toBeDisabled();
  });

  it("preselects the page's agent filter and the chat's model", async () => {
    writeSelectedModel("claude-sonnet");
    await renderDialog({ defaultAgentId: "agt-inbox-0002" });
    expect(select(/Agent/)).toHaveValue("agt-inbox-0002");
    expect(select(/Model/)).toHaveValue("claude-sonnet");
  });

  it("offers the schedule presets in order; one sets the field and the matching one is highlighted", async () => {
    await renderDialog();
    const presets = SCHEDULE_PRESETS.map((p) => screen.getByRole("button", { name: p }));
    expect(SCHEDULE_PRESETS).toEqual(["every 30m", "every 1h", "every 6h", "every 1d", "0 9 * * *", "0 * * * *"]);
    expect(presets.map((b) => b.getAttribute("aria-pressed"))).toEqual([
      "false",
      "true",
      "false",
      "false",
      "false",
      "false",
    ]);
    fireEvent.click(presets[4]);
    expect(field(/Schedule/)).toHaveValue("0 9 * * *");
    expect(presets[4]).toHaveAttribute("aria-pressed", "true");
    fireEvent.change(field(/Schedule/), { target: { value: "every 2h" } });
    expect(presets.every((b) => b.getAttribute("aria-pressed") === "false")).toBe(true);
  });

  it("creates the task with the options in order, then closes", async () => {
    const onClose = await renderDialog();
    fireEvent.change(field(/Name/), { target: { value: "  Digest " } });
    fireEvent.change(field(/Prompt/), { target: { value: "Summarise the news." } });
    fireEvent.change(screen.getByRole("spinbutton"), { target: { value: "5" } });
    fireEvent.click(screen.getByRole("checkbox", { name: /Verify result/ }));
    expect(screen.getByText("Each attempt + judge call is billed.")).toBeInTheDocument();
    fireEvent.change(select(/Max attempts/), { target: { value: "3" } });
    fireEvent.click(createButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await posted()).toEqual([
      '{"agent_id":"agt-research-0001","prompt":"Summarise the news.","schedule":"every 1h","name":"Digest","repeat":5,"model_id":"gpt-4.1-mini","verify":true,"max_attempts":3}',
    ]);
  });

  it("refuses a repeat count that is not a whole number instead of cutting it", async () => {
    const onClose = await renderDialog();
    fireEvent.change(field(/Prompt/), { target: { value: "Say hi" } });
    fireEvent.change(screen.getByRole("spinbutton"), { target: { value: "2.5" } });
    fireEvent.submit(field(/Prompt/).closest("form")!);
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "⚠ Repeat must be a whole number of runs, 1 or more (or blank to run forever).",
    );
    expect(await posted()).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("shows a failed creation and stays open, Creating… while it runs", async () => {
    await standin().fault({ method: "POST", path: "/v1/tasks", status: 422, detail: "schedule is not understood" });
    const onClose = await renderDialog();
    fireEvent.change(field(/Prompt/), { target: { value: "Say hi" } });
    fireEvent.change(field(/Schedule/), { target: { value: "sometimes" } });
    fireEvent.click(createButton());
    expect(createButton()).toHaveTextContent("Creating…");
    expect(createButton()).toBeDisabled();
    expect(await screen.findByRole("alert")).toHaveTextContent("⚠ schedule is not understood");
    expect(createButton()).toHaveTextContent("Create");
    expect(onClose).not.toHaveBeenCalled();
  });

  it("without models disables the model choice and creates without one", async () => {
    await standin().fault({ path: "/v1/models", status: 500 });
    const onClose = vi.fn();
    render(<NewTaskDialog agents={agents} onClose={onClose} />);
    await waitFor(async () => expect(await standin().requests("/v1/models")).toHaveLength(1));
    expect(select(/Model/)).toBeDisabled();
    expect(select(/Model/)).toHaveTextContent("No models — check gateway connection");
    fireEvent.change(field(/Prompt/), { target: { value: "Say hi" } });
    fireEvent.click(createButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await posted()).toEqual(['{"agent_id":"agt-research-0001","prompt":"Say hi","schedule":"every 1h"}']);
  });

  it("without agents offers none and cannot create", () => {
    render(<NewTaskDialog agents={[]} onClose={vi.fn()} />);
    expect(select(/Agent/)).toHaveTextContent("No agents — add one on the Overview page");
    fireEvent.change(field(/Prompt/), { target: { value: "Say hi" } });
    expect(createButton()).toBeDisabled();
  });

  it("Cancel and × close at any time; the backdrop does not", async () => {
    const onClose = await renderDialog();
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("dialog")).toHaveStyle({ width: "480px" });
  });
});
