// The remote connection against the stand-in gateway's streamed chat.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { headerOf, withStandinGateway } from "../gateway/standinGateway.testkit";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { RemoteAgentConnection } from "./remoteConnection";
import { forgetRunDrivers } from "./runDriver";
import { chatSeed } from "./runtime.testkit";
import { LOADED_MACHINE_WAIT } from "../testing/waits.testkit";

const AGENT = "agt-research-0001";

const gw = withStandinGateway((gateway) => gateway.url + "/");
beforeEach(() => {
  forgetRunDrivers();
  useAgentRuntimeStore.setState({ runtimes: {} });
});

const runtime = () => getRuntime(AGENT);
const lastAgentMessage = () =>
  runtime()
    .messages.filter((m) => m.role === "agent")
    .at(-1)!;
const textOf = (message = lastAgentMessage()) =>
  message.parts.flatMap((p) => (p.type === "text" ? [p.content] : [])).join("");
const runEnded = () => vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
const script = (events: unknown[], delayMs = 5) => gw().control("chat-script", { events, delayMs });

describe("RemoteAgentConnection at the stand-in gateway", () => {
  it("streams thinking, a tool call and the answer into the run, whatever run id the events carry", async () => {
    await script([
      { type: "thinking_delta", run_id: "theirs", delta: "Looking " },
      { type: "thinking_delta", run_id: "theirs", delta: "it up" },
      { type: "thinking_done", run_id: "theirs" },
      { type: "tool_start", run_id: "theirs", tool_name: "web_search", call_id: "c1", arguments: { q: "snow" } },
      { type: "tool_result", run_id: "theirs", call_id: "c1", tool_name: "web_search", output: "3 results" },
      { type: "text_delta", run_id: "theirs", delta: "It is " },
      { type: "text_delta", run_id: "theirs", delta: "☃ snowing." },
      { type: "token_usage", prompt_tokens: 10, completion_tokens: 5, total_tokens: 15, context_window: 999 },
      { type: "done", run_id: "theirs", output_text: "It is ☃ snowing." },
    ]);
    const conn = new RemoteAgentConnection(AGENT);
    conn.connect();
    expect(runtime().status).toBe("connected");
    conn.sendMessage("weather?");
    const runId = runtime().activeRunId;
    expect(runtime().runPhase).toBe("thinking");
    await runEnded();

    const message = lastAgentMessage();
    expect(message.runId).toBe(runId);
    expect(message.parts).toEqual([
      expect.objectContaining({ type: "thinking", content: "Looking it up", done: true }),
      expect.objectContaining({
        type: "tool_call",
        toolName: "web_search",
        callId: "c1",
        arguments: '{"q":"snow"}',
        result: "3 results",
        done: true,
      }),
      { type: "text", content: "It is ☃ snowing." },
    ]);
    expect(runtime().runPhase).toBe("idle");
    expect(runtime().tokenUsage).toEqual({
      promptTokens: 10,
      completionTokens: 5,
      totalTokens: 15,
      contextWindow: 128000,
    });

    const [request] = await gw().requests(`/v1/agents/${AGENT}/chat`);
    expect(request.method).toBe("POST");
    expect(headerOf(request, "authorization")).toBe("Bearer " + gw().sessionToken);
    expect(headerOf(request, "accept")).toBe("text/event-stream");
    expect(headerOf(request, "x-zideve-surface")).toBeUndefined();
    expect(Object.keys(JSON.parse(request.body))).toEqual(["message", "session_id", "gateway_jwt", "gateway_url"]);
    expect(JSON.parse(request.body)).toMatchObject({ message: "weather?", session_id: conn.getSessionId() });
  });

  it("ends the run with the error event's message and ignores what follows it", async () => {
    await script([
      { type: "text_delta", delta: "Partial" },
      { type: "error", message: "model overloaded" },
      { type: "done", output_text: "must not replace the failure line" },
    ]);
    const conn = new RemoteAgentConnection(AGENT);
    conn.sendMessage("hi");
    await runEnded();
    await new Promise((r) => setTimeout(r, 50));
    expect(textOf()).toBe("Partial\n\n⚠ model overloaded");
    expect(runtime().runPhase).toBe("idle");
  });

  it("reads an error event without a message as 'run error'", async () => {
    await script([{ type: "error" }]);
    new RemoteAgentConnection(AGENT).sendMessage("hi");
    await runEnded();
    expect(textOf()).toBe("\n\n⚠ run error");
  });

  it("shows a refused request's status and the first 200 characters of its answer", async () => {
    const body = "é".repeat(150) + "x".repeat(150);
    await gw().control("faults", {
      path: `/v1/agents/${AGENT}/chat`,
      status: 502,
      body,
      contentType: "text/plain; charset=utf-8",
    });
    new RemoteAgentConnection(AGENT).sendMessage("hi");
    await runEnded();
    expect(textOf()).toBe("\n\n⚠ chat request failed (502): " + "é".repeat(150) + "x".repeat(50));
  });

  it("shows the status alone for a refused request without a body", async () => {
    await gw().control("faults", { path: `/v1/agents/${AGENT}/chat`, status: 500, body: "" });
    new RemoteAgentConnection(AGENT).sendMessage("hi");
    await runEnded();
    expect(textOf()).toBe("\n\n⚠ chat request failed (500)");
  });

  it("shows the gateway's refusal of a missing token as a failed request", async () => {
    localStorage.clear();
    updateDaemonConfig({ gatewayUrl: gw().url });
    new RemoteAgentConnection(AGENT).sendMessage("hi");
    await runEnded();
    expect(textOf()).toMatch(/^\n\n⚠ chat request failed \(401\): \{"detail":/);
  });

  it("stops while streaming: the streamed text stays, nothing more arrives, no notice", async () => {
    await script(
      [
        { type: "text_delta", delta: "one " },
        { type: "text_delta", delta: "two " },
        { type: "done", output_text: "one two" },
      ],
      300,
    );
    const conn = new RemoteAgentConnection(AGENT);
    conn.sendMessage("count");
    await vi.waitFor(() => expect(textOf()).toMatch(/^one /), LOADED_MACHINE_WAIT);
    conn.sendCancel();
    const atStop = textOf();
    expect(runtime().activeRunId).toBeNull();
    expect(runtime().runPhase).toBe("idle");
    await new Promise((r) => setTimeout(r, 700));
    expect(textOf()).toBe(atStop);
    expect(atStop).not.toContain("⚠");
  });

  it(
    "keeps a second message's run and Stop when the stalled first request ends late",
    { timeout: 60_000 },
    async () => {
      await script(
        [
          { type: "text_delta", delta: "first " },
          { type: "done", output_text: "first done" },
        ],
        1000,
      );
      await script(
        [
          { type: "text_delta", delta: "second " },
          { type: "text_delta", delta: "more" },
          { type: "done", output_text: "x" },
        ],
        // Longer than the test: its next event must not come in before the cancel, however slow the machine.
        600_000,
      );
      const requests = vi.spyOn(globalThis, "fetch");
      const conn = new RemoteAgentConnection(AGENT);
      conn.sendMessage("first");
      const firstRun = runtime().activeRunId!;
      await vi.waitFor(() => expect(textOf()).toBe("first "), LOADED_MACHINE_WAIT);
      // The composer's watchdog gives up on the stalled run.
      chatSeed.finalizeAgentMessage(AGENT, firstRun, "");
      chatSeed.set(AGENT, { activeRunId: null });

      conn.sendMessage("second");
      const secondRun = runtime().activeRunId!;
      await vi.waitFor(() => expect(textOf()).toBe("second "), LOADED_MACHINE_WAIT);
      const secondSignal = requests.mock.calls[1][1]!.signal!;

      // The first request's done arrives now, and its body ends a second later: both touch only its own run.
      const firstMessage = () => runtime().messages.find((m) => m.runId === firstRun)!;
      await vi.waitFor(() => expect(textOf(firstMessage())).toBe("first done"), LOADED_MACHINE_WAIT);
      await new Promise((r) => setTimeout(r, 1100));
      expect(runtime().activeRunId).toBe(secondRun);
      expect(secondSignal.aborted).toBe(false);

      conn.sendCancel();
      expect(secondSignal.aborted).toBe(true);
      requests.mockRestore();
      expect(runtime().activeRunId).toBeNull();
      expect(textOf()).toBe("second ");
    },
  );
});
