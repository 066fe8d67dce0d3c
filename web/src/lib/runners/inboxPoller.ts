import { DAEMON_NOT_CONNECTED } from "../agents/localConnection";
import { channelsApi } from "../api/channels";
import type { InboxItem, InboxPage } from "../api/types";
import { ChannelStream, type ChannelEvent, type ChannelListener } from "../channels/channelStream";
import { readLocalAgentId } from "../settings/storedKeys";
import { connectedLocalAgent, type ConnectedLocalAgent } from "./localAgent";
import { pollSchedule } from "./pollSchedule";
import { currentRunSession, heldSends, type RunSession } from "./runSession";
import { REQUEST_LIMIT_MS, RUN_LIMIT_MS, requestWithin, withTimeout } from "./timeLimits";

// The inbox runner: channel messages addressed to the local agent, from the inbox poll and from the
// stream's `local_run_request` events, each run once on the daemon in a session of its own; the agent's
// answer is posted back into the conversation.

const CHANNEL_TIMED_OUT = "channel run timed out";
const HANDLED_CAP = 2000;
const HANDLED_DROP = 1000;

export interface InboxPollerDeps {
  localAgentId(): string | null;
  localAgent(): ConnectedLocalAgent | null;
  session(): RunSession | null;
  inbox(cursor: string | undefined): Promise<InboxPage>;
  /** Posts under the given session token. */
  agentMessage(fromAgentId: string, conversationId: string, body: string, token: string): Promise<void>;
  subscribe(listener: ChannelListener): () => void;
}

const defaultDeps: InboxPollerDeps = {
  localAgentId: readLocalAgentId,
  localAgent: connectedLocalAgent,
  session: currentRunSession,
  inbox: (cursor) => channelsApi.inbox(cursor),
  agentMessage: (from, conversation, body, token) => channelsApi.agentMessage(from, conversation, body, token),
  subscribe: (listener) => ChannelStream.subscribe(listener),
};

const isText = (value: unknown): value is string => typeof value === "string" && value !== "";

/** An item of the inbox or of a stream event, or null when a field is missing. */
function toInboxItem(value: unknown): InboxItem | null {
  if (value === null || typeof value !== "object") return null;
  const { conversation_id, agent_id, message } = value as Record<string, unknown>;
  if (!isText(conversation_id) || !isText(agent_id) || message === null || typeof message !== "object") return null;
  const { id, body } = message as Record<string, unknown>;
  if (!isText(id)) return null;
  return { conversation_id, agent_id, message: { id, body: typeof body === "string" ? body : "" } };
}

export function createInboxPoller(deps: InboxPollerDeps = defaultDeps) {
  // The handled set (insertion order) and the cursor live as long as the page; a stop keeps them.
  const handled = new Set<string>();
  // Held until each run settles, across a stop and a new start.
  const inFlight = new Set<string>();
  let cursor: string | undefined;
  let unsubscribe: (() => void) | null = null;

  function rememberHandled(id: string): void {
    handled.add(id);
    if (handled.size <= HANDLED_CAP) return;
    let dropped = 0;
    for (const old of handled) {
      if (dropped++ >= HANDLED_DROP) break;
      handled.delete(old);
    }
  }

  // Answers the gateway refused for their session, posted at the account's next sign-in; their messages
  // are neither handled nor run again meanwhile.
  const held = heldSends();
  const answerHeld = new Set<string>();

  /** Answers whether the gateway took the answer now; a message counts as handled only then. */
  async function postAnswer(item: InboxItem, session: RunSession, answer: string): Promise<boolean> {
    const messageId = item.message.id;
    const post = async (token: string) => {
      await requestWithin(deps.agentMessage(item.agent_id, item.conversation_id, answer, token), REQUEST_LIMIT_MS);
      answerHeld.delete(messageId);
      rememberHandled(messageId);
    };
    answerHeld.add(messageId);
    try {
      if (await held.send(session, post)) return true;
    } catch {
      // Not handled: the next delivery of the message runs it again.
      answerHeld.delete(messageId);
    }
    return false;
  }

  async function handleInboxItem(item: InboxItem): Promise<void> {
    const messageId = item.message.id;
    if (item.agent_id !== deps.localAgentId() || handled.has(messageId) || inFlight.has(messageId)) return;
    if (answerHeld.has(messageId)) return;
    const local = deps.localAgent();
    const session = deps.session();
    // Not remembered: a later poll or event brings the message again.
    if (local === null || session === null || local.agentId !== item.agent_id) return;
    inFlight.add(messageId);
    try {
      const result = await withTimeout(local.connection.runTask(messageId, item.message.body), RUN_LIMIT_MS, {
        success: false,
        error: CHANNEL_TIMED_OUT,
      });
      if (!result.success && result.error === DAEMON_NOT_CONNECTED) return;
      // A failed or timed-out run is remembered and left unanswered, and so is a blank answer.
      const answer = result.success ? (result.output ?? "").trim() : "";
      if (answer === "") {
        rememberHandled(messageId);
        return;
      }
      // Under the session the run began in: a sign-out meanwhile does not lose the answer.
      await postAnswer(item, session, answer);
    } finally {
      inFlight.delete(messageId);
    }
  }

  async function poll(): Promise<void> {
    if (deps.localAgentId() === null) return;
    // While the daemon is away nothing is fetched, so the cursor does not move past messages that could
    // not run; the next poll after it is back brings them.
    if (deps.localAgent() === null) return;
    const page = await requestWithin(deps.inbox(cursor), REQUEST_LIMIT_MS);
    if (page === null || typeof page !== "object") return;
    cursor = typeof page.cursor === "string" && page.cursor !== "" ? page.cursor : undefined;
    if (!Array.isArray(page.items)) return;
    for (const entry of page.items) {
      const item = toInboxItem(entry);
      if (item !== null) void handleInboxItem(item).catch(() => {});
    }
  }

  const listener = (event: ChannelEvent) => {
    if (event.type !== "local_run_request") return;
    const item = toInboxItem(event);
    if (item !== null) void handleInboxItem(item).catch(() => {});
  };

  const schedule = pollSchedule(poll);

  return {
    start(): void {
      if (!schedule.start()) return;
      unsubscribe = deps.subscribe(listener);
      void held.flush(deps.session()).finally(() => {
        // What could not be posted even now may run again at its next delivery.
        answerHeld.clear();
      });
    },
    /** Runs in progress finish and still post their answers. */
    stop(): void {
      schedule.stop();
      unsubscribe?.();
      unsubscribe = null;
    },
    poll: () => schedule.poll(),
    handleInboxItem,
    handled: (): ReadonlySet<string> => handled,
    inFlight: (): ReadonlySet<string> => inFlight,
    cursor: () => cursor,
  };
}

export type InboxPollerHandle = ReturnType<typeof createInboxPoller>;

export const InboxPoller = createInboxPoller();
