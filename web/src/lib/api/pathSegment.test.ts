// Ids from the gateway, a daemon or the user address their own resource, whatever they hold.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginBrowserSignIn } from "../auth/browserSignIn";
import { remoteChatUrl } from "../agents/remoteChatRequest";
import { loadRole, setMcpEnabled } from "../daemon/daemonHttp";
import { downloadFile } from "../files/fileTransfer";
import { DAEMON_CONFIG_DEFAULTS, writeDaemonConfig } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";
import { agentsApi } from "./agents";
import { catalogApi } from "./catalog";
import { channelsApi } from "./channels";
import { connectorsApi } from "./connectors";
import { filesApi } from "./files";
import { pathSegment, UNUSABLE_SEGMENT } from "./pathSegment";
import { questsApi } from "./quests";
import { secretsApi } from "./secrets";
import { tasksApi } from "./tasks";
import { usageApi } from "./usage";

const ODD = "a/../b?c#d";
const ENCODED = "a%2F..%2Fb%3Fc%23d";
const daemon = { url: "ws://127.0.0.1:8765/ws", token: "t" };

let paths: string[];
beforeEach(() => {
  paths = [];
  localStorage.clear();
  writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: "http://gw.test", mcpGatewayUrl: "http://mcp.test" });
  storeSessionToken("h.e30.s");
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      paths.push(new URL(url).pathname);
      return new Response("{}", { status: 200 });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const REQUESTS: [string, (id: string) => Promise<unknown>, string][] = [
  ["agent removal", (id) => agentsApi.remove(id), `/v1/agents/${ENCODED}`],
  ["agent start", (id) => agentsApi.run(id), `/v1/agents/${ENCODED}/run`],
  ["agent stop", (id) => agentsApi.stop(id), `/v1/agents/${ENCODED}/stop`],
  ["task change", (id) => tasksApi.update(id, { verify: true }), `/v1/tasks/${ENCODED}`],
  ["task removal", (id) => tasksApi.remove(id), `/v1/tasks/${ENCODED}`],
  ["task trigger", (id) => tasksApi.trigger(id), `/v1/tasks/${ENCODED}/trigger`],
  ["task result", (id) => tasksApi.reportResult(id, { success: true }), `/v1/tasks/${ENCODED}/result`],
  ["channel's conversations", (id) => channelsApi.conversations(id), `/v1/channels/${ENCODED}/conversations`],
  [
    "conversation messages",
    (id) => channelsApi.messages(id, id),
    `/v1/channels/${ENCODED}/conversations/${ENCODED}/messages`,
  ],
  ["conversation join", (id) => channelsApi.join("ch", id), `/v1/channels/ch/conversations/${ENCODED}/join`],
  [
    "conversation removal",
    (id) => channelsApi.deleteConversation("ch", id),
    `/v1/channels/ch/conversations/${ENCODED}`,
  ],
  ["learning-note removal", (id) => usageApi.memoryDeleteLearningNote(id), `/v1/memory/learning-notes/${ENCODED}`],
  ["session messages", (id) => usageApi.memorySessionMessages(id), `/v1/memory/sessions/${ENCODED}/messages`],
  ["installed-service removal", (id) => catalogApi.disableService(id), `/v1/catalog/installed/${ENCODED}`],
  ["secret removal", (id) => secretsApi.remove(id), `/v1/secrets/${ENCODED}`],
  ["file removal", (id) => filesApi.remove(id), `/v1/files/${ENCODED}`],
  ["file download", (id) => downloadFile(id), `/v1/files/${ENCODED}/download`],
  ["connector enable", (id) => connectorsApi.enable(id), `/v1/connectors/${ENCODED}/enable`],
  ["objective claim", (id) => questsApi.claim(id), `/v1/quests/${ENCODED}/claim`],
  ["daemon MCP toggle", (id) => setMcpEnabled(daemon, id, true), `/mcps/${ENCODED}/enable`],
  ["daemon role load", (id) => loadRole(daemon, id), `/roles/${ENCODED}/load`],
];

describe("ids in request paths", () => {
  it.each(REQUESTS)("%s: an id holding / .. ? # stays one segment", async (_name, send, path) => {
    // The fake answers "{}", which some callers refuse after the request; only the request matters here.
    await send(ODD).catch(() => {});
    expect(paths).toEqual([path]);
  });

  it.each(REQUESTS)("%s: an id that is .. is refused before any request", async (_name, send) => {
    await expect(send("..")).rejects.toThrow(UNUSABLE_SEGMENT);
    expect(paths).toEqual([]);
  });

  it("addresses a remote agent's chat and a sign-in provider the same way", async () => {
    expect(new URL(remoteChatUrl(ODD)).pathname).toBe(`/v1/agents/${ENCODED}/chat`);
    expect(new URL(await beginBrowserSignIn(ODD)).pathname).toBe(`/auth/oauth/${ENCODED}/start`);
  });

  it.each(["", ".", ".."])("refuses %j, which no segment can carry", (id) => {
    expect(() => pathSegment(id)).toThrow(UNUSABLE_SEGMENT);
  });
});
