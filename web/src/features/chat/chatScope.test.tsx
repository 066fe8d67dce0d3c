import { act, render, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { AgentChatProvider, NO_AGENT_SCOPE_ERROR, useAgentConnection, useAgentId, useAgentRuntime } from "./chatScope";
import { AGENT, fakeConnection, registerConnection, resetChatStores } from "./chat.testkit";
import { chatSeed } from "../../lib/agents/runtime.testkit";

beforeEach(resetChatStores);

const scope = ({ children }: { children: React.ReactNode }) => (
  <AgentChatProvider agentId={AGENT}>{children}</AgentChatProvider>
);

describe("chat scope", () => {
  it.each([
    ["no provider", ({ children }: { children: React.ReactNode }) => <>{children}</>],
    [
      "an empty id",
      ({ children }: { children: React.ReactNode }) => <AgentChatProvider agentId="">{children}</AgentChatProvider>,
    ],
  ])("useAgentId throws with %s", (_, wrapper) => {
    expect(() => renderHook(() => useAgentId(), { wrapper })).toThrow(NO_AGENT_SCOPE_ERROR);
  });

  it("useAgentRuntime reads the default runtime until the agent has one, then follows it", () => {
    const { result } = renderHook(
      () => ({
        status: useAgentRuntime((rt) => rt.status),
        window: useAgentRuntime((rt) => rt.tokenUsage.contextWindow),
      }),
      { wrapper: scope },
    );
    expect(result.current).toEqual({ status: "disconnected", window: 128000 });
    act(() => chatSeed.set(AGENT, { status: "connected" }));
    expect(result.current.status).toBe("connected");
  });

  it("useAgentConnection finds the registered connection or none", () => {
    const conn = fakeConnection();
    const { result, rerender } = renderHook(() => useAgentConnection(), { wrapper: scope });
    expect(result.current).toBeUndefined();
    registerConnection(conn);
    rerender();
    expect(result.current).toBe(conn);
  });

  it("gives nested views the provider's agent", () => {
    function Show() {
      return <span>{useAgentId()}</span>;
    }
    const { container } = render(
      <AgentChatProvider agentId="x">
        <Show />
      </AgentChatProvider>,
    );
    expect(container.textContent).toBe("x");
  });
});
