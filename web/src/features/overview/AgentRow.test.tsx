import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Agent } from "../../lib/api/types";
import { AgentRow } from "./AgentRow";

const agent = (patch: Partial<Agent> = {}): Agent => ({
  id: "a1",
  type: "local",
  label: "My Desktop",
  running: false,
  task_count: 0,
  role_name: null,
  ...patch,
});

function renderRow(a: Agent, running: boolean) {
  const handlers = { onOpen: vi.fn(), onRun: vi.fn(), onStop: vi.fn(), onDelete: vi.fn() };
  render(<AgentRow agent={a} running={running} {...handlers} />);
  return handlers;
}

const card = (label: string) => screen.getByRole("button", { name: new RegExp(label) });
const items = () => within(screen.getByRole("menu")).getAllByRole("menuitem");

describe("AgentRow card", () => {
  it.each([
    [1, "1 task"],
    [0, "0 tasks"],
    [7, "7 tasks"],
  ])("counts %i task(s) as %s", (count, text) => {
    renderRow(agent({ task_count: count }), false);
    expect(card("My Desktop")).toHaveTextContent(`local${text}`);
  });

  it("shows a pulsing running dot or a grey offline one", () => {
    const { unmount } = render(
      <AgentRow agent={agent()} running onOpen={vi.fn()} onRun={vi.fn()} onStop={vi.fn()} onDelete={vi.fn()} />,
    );
    expect(screen.getByTestId("agent-dot")).toHaveAttribute("title", "running");
    expect(screen.getByTestId("agent-dot")).toHaveClass("bg-success-strong", "animate-pulse");
    unmount();
    renderRow(agent(), false);
    expect(screen.getByTestId("agent-dot")).toHaveAttribute("title", "offline");
    expect(screen.getByTestId("agent-dot")).toHaveClass("bg-line");
  });

  it("badges the type and, when set, the role", () => {
    renderRow(agent({ type: "remote", label: "Worker", role_name: "Researcher" }), false);
    expect(screen.getByText("remote")).toHaveClass("uppercase", "text-cat-purple");
    expect(screen.getByTitle("Role: Researcher")).toHaveTextContent("Researcher");
  });

  it("shows no role badge for an empty role name", () => {
    renderRow(agent({ role_name: "" }), false);
    expect(screen.queryByTitle(/^Role: /)).not.toBeInTheDocument();
  });
});

describe("AgentRow menu", () => {
  it.each([
    [
      false,
      [
        ["Open", true, "Run the agent before opening its chat"],
        ["Run", false, null],
        ["Stop", true, "Not running"],
        ["Delete", false, null],
      ],
    ],
    [
      true,
      [
        ["Open", false, null],
        ["Run", true, "Already running"],
        ["Stop", false, null],
        ["Delete", true, "Stop the agent before deleting it"],
      ],
    ],
  ])("running %s: items, enabled state and tooltips", (running, expected) => {
    renderRow(agent(), running);
    fireEvent.click(card("My Desktop"));
    expect(items().map((i) => [i.textContent, (i as HTMLButtonElement).disabled, i.getAttribute("title")])).toEqual(
      expected,
    );
    expect(within(screen.getByRole("menu")).getByRole("separator")).toBeInTheDocument();
  });

  it("closes and runs the chosen action with the row's agent", () => {
    const a = agent();
    const handlers = renderRow(a, false);
    fireEvent.click(card("My Desktop"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Run" }));
    expect(handlers.onRun).toHaveBeenCalledWith(a);
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    fireEvent.click(card("My Desktop"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    expect(handlers.onDelete).toHaveBeenCalledWith(a);
  });

  it("is worked with the keyboard; the chosen item leaves the focus on the card for the dialog it opens", () => {
    const a = agent();
    const handlers = renderRow(a, false);
    fireEvent.click(card("My Desktop"));
    // "Open" is disabled while the agent is not running: the first usable item takes the focus.
    expect(screen.getByRole("menuitem", { name: "Run" })).toHaveFocus();
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(screen.getByRole("menuitem", { name: "Delete" })).toHaveFocus();
    fireEvent.click(document.activeElement!);
    expect(handlers.onDelete).toHaveBeenCalledWith(a);
    expect(card("My Desktop")).toHaveFocus();

    fireEvent.click(card("My Desktop"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(card("My Desktop")).toHaveFocus();
  });

  it("a disabled item does nothing", () => {
    const handlers = renderRow(agent(), false);
    fireEvent.click(card("My Desktop"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Open" }));
    expect(handlers.onOpen).not.toHaveBeenCalled();
  });

  it("toggles by clicking the card; a press outside the row closes it, one inside does not", () => {
    render(
      <>
        <AgentRow
          agent={agent()}
          running={false}
          onOpen={vi.fn()}
          onRun={vi.fn()}
          onStop={vi.fn()}
          onDelete={vi.fn()}
        />
        <AgentRow
          agent={agent({ id: "b", label: "Other" })}
          running={false}
          onOpen={vi.fn()}
          onRun={vi.fn()}
          onStop={vi.fn()}
          onDelete={vi.fn()}
        />
      </>,
    );
    fireEvent.click(card("My Desktop"));
    expect(screen.getAllByRole("menu")).toHaveLength(1);
    fireEvent.click(card("My Desktop"));
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();

    fireEvent.click(card("My Desktop"));
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: "Stop" }));
    expect(screen.getByRole("menu")).toBeInTheDocument();
    // Pressing the other card closes the first menu; its click opens the second: one menu at a time.
    fireEvent.mouseDown(card("Other"));
    fireEvent.click(card("Other"));
    expect(screen.getAllByRole("menu")).toHaveLength(1);
    expect(screen.getByRole("menu")).toHaveAttribute("aria-label", "Other");
  });
});
