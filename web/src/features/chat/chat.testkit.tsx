import { vi } from "vitest";
import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import type { AgentConnection } from "../../lib/agents/connection";
import type { Agent } from "../../lib/api/types";
import { useConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { AgentRuntime } from "../../lib/agents/runtimeTypes";
import { forgetRunDrivers } from "../../lib/agents/runDriver";
import { chatSeed } from "../../lib/agents/runtime.testkit";
import { AgentChatProvider } from "./chatScope";

// Test helpers of the chat views: a recording connection and a scope around the view under test.

export const AGENT = "agent-1";

/** A running local agent of the account, for the panel's tabs. */
export const localAgent = (id: string, label: string): Agent => ({
  id,
  type: "local",
  label,
  running: true,
  task_count: 0,
  role_name: null,
});

export function fakeConnection(kind: "local" | "remote" = "local") {
  return {
    kind,
    getConn: vi.fn(() => ({ url: "ws://x", token: "t" })),
    newSession: vi.fn(() => "s"),
    openSession: vi.fn(),
    connect: vi.fn(),
    disconnect: vi.fn(),
    updateConfig: vi.fn(),
    sendMessage: vi.fn(),
    runTask: vi.fn(async () => ({ success: true })),
    sendCancel: vi.fn(),
    sendShellApprovalResponse: vi.fn(),
    sendFsApprovalResponse: vi.fn(),
    sendSkillSuggestionResponse: vi.fn(),
    getSessionId: vi.fn(() => "s"),
  } satisfies AgentConnection;
}

export function registerConnection(connection: AgentConnection | undefined, agentId = AGENT) {
  useConnectionRegistry.setState({ connections: connection ? { [agentId]: connection } : {} });
}

export function setRuntime(patch: Partial<AgentRuntime>, agentId = AGENT) {
  chatSeed.set(agentId, patch);
}

export function resetChatStores() {
  forgetRunDrivers();
  useAgentRuntimeStore.setState({ runtimes: {} });
  useConnectionRegistry.setState({ connections: {} });
}

export function renderInScope(ui: ReactNode, agentId = AGENT) {
  // A wrapper rather than a parent element, so rerender keeps the scope and the view's state.
  return render(ui, {
    wrapper: ({ children }: { children: ReactNode }) => (
      <AgentChatProvider agentId={agentId}>{children}</AgentChatProvider>
    ),
  });
}
