import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Agent, AgentQuota } from "../../lib/api/types";
import { DeleteAgentDialog } from "./DeleteAgentDialog";
import { RunRemoteAgentDialog } from "./RunRemoteAgentDialog";

const quota = (patch: Partial<AgentQuota> = {}): AgentQuota => ({
  running_remote_count: 1,
  remote_agents_limit: 1,
  credits_per_hour: 120,
  ...patch,
});

const agent = (type: Agent["type"]): Agent => ({
  id: "a",
  type,
  label: "Worker",
  running: false,
  task_count: 0,
  role_name: null,
});

const paragraphs = () => screen.getAllByRole("paragraph").map((p) => p.textContent);
const buttons = () => screen.getAllByRole("button").map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);

describe("RunRemoteAgentDialog texts", () => {
  it.each([
    [
      "a limit of 1, in the singular",
      quota(),
      "This exceeds your plan's 1 free remote agent.",
      "~120 credits/hour",
      " (~2880 credits/day)",
    ],
    [
      "a limit of 0, in the plural",
      quota({ remote_agents_limit: 0, running_remote_count: 0 }),
      "This exceeds your plan's 0 free remote agents.",
      "~120 credits/hour",
      " (~2880 credits/day)",
    ],
    [
      "0.4 credits an hour: 0 an hour, rounded after multiplying for the day",
      quota({ credits_per_hour: 0.4 }),
      "This exceeds your plan's 1 free remote agent.",
      "~0 credits/hour",
      " (~10 credits/day)",
    ],
    [
      "2.5 credits an hour",
      quota({ credits_per_hour: 2.5, remote_agents_limit: 3 }),
      "This exceeds your plan's 3 free remote agents.",
      "~3 credits/hour",
      " (~60 credits/day)",
    ],
  ])("with %s", (_, q, first, hourly, daily) => {
    render(<RunRemoteAgentDialog quota={q} onCancel={vi.fn()} onConfirm={vi.fn()} />);
    expect(screen.getByRole("dialog", { name: "Run remote agent" })).toBeInTheDocument();
    expect(paragraphs()).toEqual([first, `Running it costs ${hourly}${daily} while it's on.`]);
    expect(screen.getByText(hourly).tagName).toBe("STRONG");
  });

  it("asks with its own wording when the allowance could not be checked", () => {
    render(<RunRemoteAgentDialog quota={null} onCancel={vi.fn()} onConfirm={vi.fn()} />);
    expect(paragraphs()).toEqual([
      "Your plan's free remote agent allowance could not be checked.",
      "Running it may cost credits while it's on.",
    ]);
    expect(screen.getByRole("button", { name: "Run anyway" })).toBeEnabled();
  });
});

describe("DeleteAgentDialog texts", () => {
  it.each([
    [
      "local",
      "Delete Worker? It will be archived and hidden from the dashboard, and its local data (workspace, logs, and memory) will be removed from this device.",
    ],
    ["remote", "Delete Worker? It will be archived and hidden from the dashboard."],
  ] as const)("for a %s agent", (type, text) => {
    render(<DeleteAgentDialog agent={agent(type)} onCancel={vi.fn()} onConfirm={vi.fn()} />);
    expect(paragraphs()).toEqual([text, "This can't be undone."]);
    expect(screen.getByText("Worker").tagName).toBe("STRONG");
  });
});

describe.each([
  [
    "RunRemoteAgentDialog",
    "Run anyway",
    "Starting…",
    (props: DialogProps) => <RunRemoteAgentDialog quota={quota()} {...props} />,
  ],
  [
    "DeleteAgentDialog",
    "Delete",
    "Deleting…",
    (props: DialogProps) => <DeleteAgentDialog agent={agent("local")} {...props} />,
  ],
])("%s while it works", (_, action, busyText, dialog) => {
  it("disables ×, Cancel and the action while busy; success leaves closing to the caller", async () => {
    let finish!: () => void;
    const onConfirm = vi.fn(() => new Promise<void>((ok) => (finish = ok)));
    const onCancel = vi.fn();
    render(dialog({ onCancel, onConfirm }));
    expect(buttons()).toEqual([
      ["×", false],
      ["Cancel", false],
      [action, false],
    ]);
    fireEvent.click(screen.getByRole("button", { name: action }));
    expect(buttons()).toEqual([
      ["×", true],
      ["Cancel", true],
      [busyText, true],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onCancel).not.toHaveBeenCalled();
    finish();
    await waitFor(() =>
      expect(buttons()).toEqual([
        ["×", false],
        ["Cancel", false],
        [action, false],
      ]),
    );
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it.each([
    ["an error", new Error("Agent not found"), "⚠ Agent not found"],
    [
      "a plain text",
      "failed to remove agent data: Permission denied",
      "⚠ failed to remove agent data: Permission denied",
    ],
  ])("shows %s inside and stays usable", async (_n, failure, shown) => {
    const onCancel = vi.fn();
    render(dialog({ onCancel, onConfirm: () => Promise.reject(failure) }));
    fireEvent.click(screen.getByRole("button", { name: action }));
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(buttons()).toEqual([
      ["×", false],
      ["Cancel", false],
      [action, false],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("is a modal that the backdrop does not close", () => {
    const onCancel = vi.fn();
    const { container } = render(dialog({ onCancel, onConfirm: vi.fn() }));
    expect(screen.getByRole("dialog")).toHaveAttribute("aria-modal", "true");
    expect(screen.getByRole("dialog")).toHaveStyle({ width: "420px" });
    fireEvent.click(container.firstElementChild!);
    fireEvent.mouseDown(container.firstElementChild!);
    expect(onCancel).not.toHaveBeenCalled();
  });
});

interface DialogProps {
  onCancel(): void;
  onConfirm(): Promise<void>;
}
