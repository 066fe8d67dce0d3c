import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectionRegistry } from "./connectionRegistry";
import { useModelStore } from "./modelStore";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { ensureRemoteConnection, RemoteAgentConnection, remoteSessionIds } from "./remoteConnection";

const fetchMock = vi.fn<typeof fetch>();
const enc = new TextEncoder();
let agent = "";
let agentSeq = 0;

beforeEach(() => {
  localStorage.clear();
  agent = `agent-${++agentSeq}`;
  updateDaemonConfig({ gatewayUrl: "https://gw.example/", gatewayJwt: "jwt-copy" });
  useModelStore.setState({ selectedModel: null });
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

/** An event-stream answer whose chunks the test writes and ends by hand. */
function openStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    response: new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } }),
    send: (event: object) => controller.enqueue(enc.encode(`data: ${JSON.stringify(event)}\n\n`)),
    end: () => controller.close(),
  };
}

/** A pending request that fails like the platform's fetch when its signal aborts. */
function abortable(_url: unknown, init?: RequestInit): Promise<Response> {
  return new Promise((_resolve, reject) => {
    init?.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
  });
}

const runtime = () => getRuntime(agent);
const flush = () => new Promise((r) => setTimeout(r, 0));
const textOf = (runId: string) =>
  runtime()
    .messages.find((m) => m.runId === runId)!
    .parts.flatMap((p) => (p.type === "text" ? [p.content] : []))
    .join("");

describe("the chat request", () => {
  it("goes to the agent's chat address with the settings copy of the token", async () => {
    fetchMock.mockImplementation(abortable);
    const conn = new RemoteAgentConnection(agent);
    expect(conn.getConn()).toEqual({ url: `https://gw.example/v1/agents/${agent}/chat`, token: "jwt-copy" });
    conn.sendMessage("hi");
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`https://gw.example/v1/agents/${agent}/chat`);
    expect(init?.headers).toEqual({
      "content-type": "application/json",
      accept: "text/event-stream",
      Authorization: "Bearer jwt-copy",
    });
    conn.disconnect();
  });

  it("writes its keys in order, with the model and the attachments", () => {
    fetchMock.mockImplementation(abortable);
    useModelStore.setState({ selectedModel: "gpt-x" });
    const conn = new RemoteAgentConnection(agent);
    const attachment = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 12 };
    conn.sendMessage("look", [attachment]);
    const body = JSON.parse(String(fetchMock.mock.calls[0][1]?.body));
    expect(Object.keys(body)).toEqual([
      "message",
      "session_id",
      "model_override",
      "gateway_jwt",
      "gateway_url",
      "attachments",
    ]);
    expect(body).toEqual({
      message: "look",
      session_id: conn.getSessionId(),
      model_override: "gpt-x",
      gateway_jwt: "jwt-copy",
      gateway_url: "https://gw.example/",
      attachments: [attachment],
    });
    expect(runtime().messages[0].parts[0]).toMatchObject({ type: "attachment", fileId: "f1" });
    conn.disconnect();
  });

  it("leaves out an empty attachment list and an unset token, sending an empty bearer", () => {
    fetchMock.mockImplementation(abortable);
    updateDaemonConfig({ gatewayJwt: undefined });
    const conn = new RemoteAgentConnection(agent);
    conn.sendMessage("hi", []);
    const init = fetchMock.mock.calls[0][1];
    expect(Object.keys(JSON.parse(String(init?.body)))).toEqual(["message", "session_id", "gateway_url"]);
    expect((init?.headers as Record<string, string>).Authorization).toBe("Bearer ");
    conn.disconnect();
  });
});

describe("runs", () => {
  it("ends the run when the body ends without done, keeping the streamed text", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    const conn = new RemoteAgentConnection(agent);
    conn.sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "text_delta", delta: "partial" });
    stream.end();
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull());
    expect(textOf(run)).toBe("partial");
    expect(runtime().runPhase).toBe("idle");
  });

  it("fails the run with a network error's text", async () => {
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    const conn = new RemoteAgentConnection(agent);
    conn.sendMessage("hi");
    const run = runtime().activeRunId!;
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull());
    expect(textOf(run)).toBe("\n\n⚠ Failed to fetch");
  });

  it("aborts silently on disconnect and leaves the run to the watchdog", async () => {
    fetchMock.mockImplementation(abortable);
    const conn = new RemoteAgentConnection(agent);
    conn.connect();
    conn.sendMessage("hi");
    const run = runtime().activeRunId!;
    const signal = fetchMock.mock.calls[0][1]?.signal;
    conn.disconnect();
    await flush();
    expect(signal?.aborted).toBe(true);
    expect(conn.abort).toBeNull();
    expect(runtime().status).toBe("disconnected");
    expect(runtime().activeRunId).toBe(run);
    expect(textOf(run)).toBe("");
  });

  it("lets a late error of an older request end only its own message", async () => {
    const first = openStream();
    fetchMock.mockResolvedValueOnce(first.response).mockImplementationOnce(abortable);
    const conn = new RemoteAgentConnection(agent);
    conn.sendMessage("first");
    const firstRun = runtime().activeRunId!;
    await flush();
    useAgentRuntimeStore.getState().setActiveRunId(agent, null);
    conn.sendMessage("second");
    const secondRun = runtime().activeRunId!;
    const secondHandle = conn.abort;

    first.send({ type: "text_delta", delta: "late" });
    first.send({ type: "error", message: "boom" });
    first.end();
    await flush();
    await flush();
    expect(textOf(firstRun)).toBe("late\n\n⚠ boom");
    expect(runtime().activeRunId).toBe(secondRun);
    expect(runtime().runPhase).toBe("thinking");
    expect(conn.abort).toBe(secondHandle);
    conn.disconnect();
  });

  it("cancels without a run by setting the phase idle only", () => {
    const conn = new RemoteAgentConnection(agent);
    useAgentRuntimeStore.getState().setRunPhase(agent, "responding");
    conn.sendCancel();
    expect(runtime().runPhase).toBe("idle");
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("sessions and the rest of the interface", () => {
  it("keeps one session per agent across connections; newSession replaces it, openSession does not", () => {
    const a = new RemoteAgentConnection(agent);
    expect(remoteSessionIds.get(agent)).toBe(a.getSessionId());
    expect(runtime().sessionId).toBe(a.getSessionId());
    expect(new RemoteAgentConnection(agent).getSessionId()).toBe(a.getSessionId());

    a.openSession("stored-1");
    expect(a.getSessionId()).toBe("stored-1");
    expect(remoteSessionIds.get(agent)).not.toBe("stored-1");

    const fresh = a.newSession();
    expect(remoteSessionIds.get(agent)).toBe(fresh);
    expect(new RemoteAgentConnection(agent).getSessionId()).toBe(fresh);
  });

  it("refuses task runs and marks skill suggestions locally", async () => {
    const conn = new RemoteAgentConnection(agent);
    expect(await conn.runTask("k", "p")).toEqual({
      success: false,
      error: "remote task runs are dispatched server-side",
    });
    const s = useAgentRuntimeStore.getState();
    s.addAgentMessage(agent, "m1", "r1");
    s.addSkillSuggestion(agent, "r1", "sg1", "name", "desc", "instr");
    conn.sendSkillSuggestionResponse("sg1", false);
    expect(runtime().messages[0].parts[0]).toMatchObject({ type: "skill_suggestion", status: "dismissed" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("ensureRemoteConnection reuses a registered remote connection and replaces anything else", () => {
    const local = { disconnect: vi.fn(), connect: vi.fn() };
    ConnectionRegistry.replaceConnection(agent, local as never);
    const remote = ensureRemoteConnection(agent);
    expect(local.disconnect).toHaveBeenCalled();
    expect(remote).toBeInstanceOf(RemoteAgentConnection);
    expect(ConnectionRegistry.getConnection(agent)).toBe(remote);
    expect(runtime().status).toBe("connected");

    remote.disconnect();
    expect(ensureRemoteConnection(agent)).toBe(remote);
    expect(runtime().status).toBe("connected");
  });
});
