import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useModelStore } from "../../lib/agents/modelStore";
import type { GatewayModel, ScheduledTask } from "../../lib/api/types";
import { RunTranscript } from "./RunTranscript";
import { TaskCard } from "./TaskCard";
import { taskFixture } from "./tasks.testkit";

const model = (id: string, display_name: string | null): GatewayModel => ({
  id,
  display_name,
  input_credits_per_1m: null,
  output_credits_per_1m: null,
  input_modalities: null,
  supports_tools: null,
});

beforeEach(() => {
  useModelStore.setState({
    models: [model("m1", "Model One"), model("m2", null)],
    selectedModel: "m1",
    loading: false,
  });
});

function renderExpanded(patch: Partial<ScheduledTask>) {
  render(<TaskCard task={taskFixture(patch)} agentLabel="Desk" />);
  fireEvent.click(screen.getByRole("button", { expanded: false }));
}

const text = () => screen.getByTestId("task-card").textContent ?? "";

describe("TaskCard", () => {
  it("is folded at first, and its header toggles it", () => {
    render(<TaskCard task={taskFixture({ schedule_display: "every hour" })} agentLabel="Desk" />);
    const header = screen.getByRole("button", { expanded: false });
    expect(header).toHaveTextContent("▶Daily summaryDeskscheduledevery hour");
    expect(screen.queryByText("Prompt")).not.toBeInTheDocument();
    fireEvent.click(header);
    expect(header).toHaveTextContent(/^▼/);
    expect(screen.getByText("Summarise my day.")).toBeInTheDocument();
    fireEvent.click(header);
    expect(screen.queryByText("Summarise my day.")).not.toBeInTheDocument();
  });

  it("shows the details grid", () => {
    renderExpanded({ repeat: { times: 5, completed: 2 }, last_error: "search quota exceeded" });
    for (const [caption, value] of [
      ["Schedule", "every 1 hour"],
      ["Next run", "—"],
      ["Runs", "2/5 runs"],
      ["Last run", "—"],
      ["Agent", "Desk"],
      ["Created", "—"],
    ]) {
      expect(screen.getByText(caption).nextElementSibling).toHaveTextContent(value);
    }
    expect(screen.getByText("search quota exceeded")).toHaveClass("text-danger", "font-mono");
  });

  it.each<[string, Partial<ScheduledTask>, string[], string[]]>([
    [
      "verified at the first attempt",
      { last_verified: true, last_attempts: null },
      ["✓ Verified — the answer was judged to satisfy the task."],
      ["after"],
    ],
    [
      "verified after retries",
      { last_verified: true, last_attempts: 3 },
      ["✓ Verified after 3 attempts — the answer was judged to satisfy the task."],
      [],
    ],
    [
      "unverified, attempts unknown",
      { last_verified: false, last_attempts: null, last_critique: "Too long.\nNo sources." },
      [
        "⚠ Unverified after several attempts — best attempt delivered below.",
        "Verifier critique: Too long.\nNo sources.",
      ],
      [],
    ],
    ["not judged", { last_verified: null }, [], ["Verified", "Unverified"]],
  ])("notes a run %s", (_, patch, shown, absent) => {
    renderExpanded(patch);
    for (const line of shown) expect(text()).toContain(line);
    for (const line of absent) expect(text()).not.toContain(line);
  });

  it("shows a good run's result, or says it returned nothing, with the transcript when there is one", () => {
    renderExpanded({
      last_status: "ok",
      last_output: "Three items.\nDone.",
      last_run_messages: [{ role: "user", tool_name: null, content: "Go" }],
    });
    expect(screen.getByText("Result").nextElementSibling).toHaveTextContent("Three items. Done.");
    expect(screen.getByRole("button", { name: /Run transcript/ })).toHaveTextContent("▶ Run transcript (1 turns)");
  });

  it("says an empty good run returned no text, and shows no result for a failed run", () => {
    renderExpanded({ last_status: "ok", last_output: "", last_run_messages: [] });
    expect(screen.getByText(/Run completed, but the model returned no text output/)).toHaveClass("italic");
    expect(screen.queryByRole("button", { name: /Run transcript/ })).not.toBeInTheDocument();
  });

  it("hides the result and the transcript of a failed run", () => {
    renderExpanded({
      last_status: "error",
      last_output: "partial",
      last_run_messages: [{ role: "user", tool_name: null, content: "x" }],
    });
    expect(screen.queryByText("Result")).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Run transcript/ })).not.toBeInTheDocument();
  });

  it("offers no model, a model no longer offered, then the models", () => {
    renderExpanded({ model_id: "retired-model" });
    const select = screen.getByRole("combobox", { name: "Model (LLM endpoint)" });
    expect(
      within(select)
        .getAllByRole("option")
        .map((o) => [o.getAttribute("value"), o.textContent]),
    ).toEqual([
      ["", "— none (task can’t run) —"],
      ["retired-model", "retired-model"],
      ["m1", "Model One"],
      ["m2", "m2"],
    ]);
    expect(select).toHaveValue("retired-model");
  });

  it("disables the model choice while no models are known", () => {
    useModelStore.setState({ models: [] });
    renderExpanded({});
    expect(screen.getByRole("combobox", { name: "Model (LLM endpoint)" })).toBeDisabled();
  });

  it("shows the verification limit while verification is on (2 when unset)", () => {
    renderExpanded({ verify: true, max_attempts: null });
    expect(screen.getByRole("checkbox", { name: /Verify result/ })).toBeChecked();
    expect(text()).toContain("(up to 2 attempts, judged + retried)");
  });

  it("offers Resume for a paused task", () => {
    renderExpanded({ state: "paused" });
    expect(screen.getByRole("button", { name: "▶ Resume" })).toBeInTheDocument();
    expect(screen.getByTitle("Run on the agent's next poll")).toHaveTextContent("▶ Run now");
    expect(screen.getByTitle("Delete")).toHaveTextContent("🗑 Delete");
  });
});

describe("RunTranscript", () => {
  const messages = [
    { role: "user", tool_name: null, content: "Go" },
    { role: "assistant", tool_name: null, content: "" },
    { role: "tool_call", tool_name: "web_search", content: '{"q":"x"}' },
    { role: "tool_result", tool_name: "web_search", content: "3 hits" },
    { role: "verifier", tool_name: null, content: "PASS" },
    { role: "critic", tool_name: null, content: "fine" },
  ];

  it("folds open into one entry per message, in the role's look", () => {
    render(<RunTranscript messages={messages} />);
    expect(screen.queryByTestId("transcript-entry")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /Run transcript/ }));
    const entries = screen.getAllByTestId("transcript-entry");
    expect(entries.map((e) => [e.firstElementChild!.textContent, e.lastElementChild!.textContent])).toEqual([
      ["▸ Prompt", "Go"],
      ["✦ Answer", "—"],
      ["🔧 Tool call · web_search", '{"q":"x"}'],
      ["↳ Tool result · web_search", "3 hits"],
      ["⚖ Verifier", "PASS"],
      ["• critic", "fine"],
    ]);
    expect(entries.map((e) => [...e.classList].find((c) => c.startsWith("text-")))).toEqual([
      "text-cat-blue",
      "text-cat-teal",
      "text-cat-purple",
      "text-warn",
      "text-cat-cyan",
      "text-fg-muted",
    ]);
    expect(screen.getByRole("button", { name: /Run transcript/ })).toHaveTextContent("▼ Run transcript (6 turns)");
  });
});
