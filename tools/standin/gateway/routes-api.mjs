// The main gateway's JSON API under /v1/, its event streams, and the presigned file addresses.
import { createHmac, randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { HANDLED, parseJsonBody, sleep, sseFrame, startEventStream } from "./http.mjs";
import { FILE_LIFETIME_MS } from "./seed-account.mjs";
import { DEMO_USER } from "./seed.mjs";

const now = () => new Date().toISOString();
const int = (text, fallback) => {
  const n = Number.parseInt(text ?? "", 10);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
};
const findOr404 = (list, pred, what) => list.find(pred) ?? fail(404, `${what} not found`);
const requireText = (value, name) =>
  typeof value === "string" && value.trim() !== "" ? value : fail(422, `${name} is required`);

/**
 * The signed-in user's agents: the demo user's are `state.agents`; any other account has a list of its
 * own under `state.accountAgents`, so a second account sees and starts only its own agents.
 */
function agentsOf(gw, user) {
  if (user.id === DEMO_USER.id) return gw.state.agents;
  gw.state.accountAgents[user.id] ??= [];
  return gw.state.accountAgents[user.id];
}

function setAgentsOf(gw, user, agents) {
  if (user.id === DEMO_USER.id) gw.state.agents = agents;
  else gw.state.accountAgents[user.id] = agents;
}

/** An agent of any account, for the records that name one by id (tasks, channel messages). */
const anyAgent = (gw) => [...gw.state.agents, ...Object.values(gw.state.accountAgents).flat()];

function describeSchedule(schedule) {
  const daily = /^(\d{1,2}) (\d{1,2}) \* \* \*$/.exec(schedule);
  if (daily) return `every day at ${daily[2].padStart(2, "0")}:${daily[1].padStart(2, "0")}`;
  return schedule;
}

function fileSignature(gw, id, use) {
  return createHmac("sha256", gw.uploadSecret).update(`${use}:${id}`).digest("hex").slice(0, 24);
}

function catalogView(ctx, type) {
  return ctx.gw.state.catalog
    .filter((item) => item.type === type)
    .map((item) => ({ ...item, download_url: `${ctx.selfOrigin}/__packages/${encodeURIComponent(item.name)}` }));
}

/** Writes events as server-sent events, honouring a test's "drop the stream after N events". */
function eventWriter(ctx) {
  let sent = 0;
  return {
    /** False once the stream was dropped. */
    send(event) {
      if (ctx.res.destroyed) return false;
      if (ctx.dropStreamAfter !== null && sent >= ctx.dropStreamAfter) {
        ctx.res.socket?.destroy();
        return false;
      }
      sent += 1;
      ctx.res.write(typeof event === "string" ? event : sseFrame(event));
      return true;
    },
  };
}

function defaultChatEvents(message) {
  const reply = `You said: ${message}. This answer comes from the stand-in gateway.`;
  const words = reply.split(/(?<= )/);
  return [
    { type: "thinking_delta", delta: "Reading the message… " },
    { type: "thinking_done" },
    ...words.map((w) => ({ type: "text_delta", delta: w })),
    { type: "token_usage", prompt_tokens: 42, completion_tokens: words.length, total_tokens: 42 + words.length },
    { type: "done", output_text: reply },
  ];
}

function recordMemory(state, sessionId, role, content) {
  if (!sessionId) return;
  let session = state.memorySessions.find((s) => s.session_id === sessionId);
  if (!session) {
    session = { session_id: sessionId, message_count: 0, updated_at: now(), last_user_msg: null };
    state.memorySessions.unshift(session);
    state.memoryMessages[sessionId] = [];
  }
  const runId = `run-${randomUUID().slice(0, 8)}`;
  state.memoryMessages[sessionId].push({
    message_id: `mm-${randomUUID().slice(0, 8)}`,
    run_id: runId,
    role,
    content,
    token_count: null,
    created_at: now(),
  });
  session.message_count += 1;
  session.updated_at = now();
  if (role === "user") session.last_user_msg = content;
}

function storeChannelMessage(gw, conversation, fields) {
  const record = {
    id: `msg-${randomUUID()}`,
    conversation_id: conversation.id,
    sender_type: fields.sender_type,
    sender_id: fields.sender_id,
    direction: fields.sender_type === "user" ? "inbound" : "outbound",
    body: fields.body,
    payload: fields.payload ?? {},
    status: "delivered",
    created_at: now(),
  };
  gw.state.channelMessages.push(record);
  conversation.last_message_at = record.created_at;
  return record;
}

/** What a user's message sets in motion: cloud agents answer, local agents get an inbox item. */
function routeToAgents(gw, conversation, message) {
  for (const p of conversation.participants) {
    if (p.participant_type !== "agent") continue;
    const agent = anyAgent(gw).find((a) => a.id === p.participant_id);
    if (!agent) continue;
    if (agent.type === "local") {
      const item = {
        seq: ++gw.state.inboxSeq,
        conversation_id: conversation.id,
        agent_id: agent.id,
        message: { id: message.id, body: message.body },
      };
      gw.state.inbox.push(item);
      gw.pushChannelEvent({
        type: "local_run_request",
        conversation_id: conversation.id,
        agent_id: agent.id,
        message: { id: message.id, body: message.body },
      });
    } else {
      setTimeout(() => {
        if (!gw.state.conversations.includes(conversation)) return;
        const reply = storeChannelMessage(gw, conversation, {
          sender_type: "agent",
          sender_id: agent.id,
          body: `${agent.label} here — noted: “${message.body}”.`,
        });
        gw.pushChannelEvent({ type: "channel_message", conversation_id: conversation.id, message: reply });
      }, 300);
    }
  }
}

const conversationOf = (ctx) => {
  const { state } = ctx.gw;
  findOr404(state.channels, (c) => c.id === ctx.params.channel, "Channel");
  return findOr404(
    state.conversations,
    (c) => c.id === ctx.params.conversation && c.channel_id === ctx.params.channel,
    "Conversation",
  );
};

const publicConversation = ({ channel_id: _c, ...rest }) => rest;

export const apiRoutes = [
  // Usage and memory
  {
    method: "GET",
    path: "/v1/usage/budget",
    auth: true,
    handler({ gw }) {
      const { plan_name, credits_limit, monthly_credits_used } = gw.state.budget;
      const remaining = credits_limit === null ? 0 : Math.max(0, credits_limit - monthly_credits_used);
      return {
        json: {
          plan_name,
          credits_limit,
          monthly_credits_used,
          monthly_credits_remaining: remaining,
          credits_exhausted: credits_limit !== null && remaining <= 0,
        },
      };
    },
  },
  {
    method: "GET",
    path: "/v1/usage/credits",
    auth: true,
    handler: ({ gw }) => ({ json: { credit_balance: gw.state.creditBalance } }),
  },
  {
    method: "GET",
    path: "/v1/memory/sessions",
    auth: true,
    handler({ gw, query }) {
      const q = (query.get("q") ?? "").trim().toLowerCase();
      const limit = int(query.get("limit"), 16);
      const offset = int(query.get("offset"), 0);
      const sessions = gw.state.memorySessions
        .map((s) => {
          if (!q) return { ...s, match_snippet: null };
          const hit = (gw.state.memoryMessages[s.session_id] ?? []).find((m) => m.content.toLowerCase().includes(q));
          return hit ? { ...s, match_snippet: hit.content.slice(0, 160) } : null;
        })
        .filter(Boolean);
      return { json: { sessions: sessions.slice(offset, offset + limit) } };
    },
  },
  {
    method: "GET",
    path: "/v1/memory/sessions/:id/messages",
    auth: true,
    handler({ gw, params, query }) {
      const messages = gw.state.memoryMessages[params.id] ?? fail(404, "Session not found");
      const includeParts = query.get("include_parts") === "true";
      const items = messages.slice(-int(query.get("limit"), 200)).map((m) => (includeParts ? { ...m, parts: [] } : m));
      return { json: { items } };
    },
  },
  {
    method: "GET",
    path: "/v1/memory/learning-notes",
    auth: true,
    handler({ gw, query }) {
      const category = query.get("category");
      const q = (query.get("q") ?? "").trim().toLowerCase();
      const notes = gw.state.learningNotes
        .filter((n) => !category || n.category === category)
        .filter((n) => !q || n.content.toLowerCase().includes(q) || n.tags.some((t) => t.includes(q)))
        .slice(0, int(query.get("limit"), 200));
      return { json: { notes } };
    },
  },
  {
    method: "DELETE",
    path: "/v1/memory/learning-notes/:id",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.learningNotes, (n) => n.note_id === params.id, "Learning note");
      gw.state.learningNotes = gw.state.learningNotes.filter((n) => n.note_id !== params.id);
      return { json: { deleted: true, note_id: params.id } };
    },
  },
  { method: "GET", path: "/v1/memory/soul", auth: true, handler: ({ gw }) => ({ json: { content: gw.state.soul } }) },
  {
    method: "GET",
    path: "/v1/memory/agent-notes",
    auth: true,
    handler: ({ gw, query }) => ({ json: { notes: gw.state.agentNotes.slice(0, int(query.get("limit"), 50)) } }),
  },

  // Agents
  { method: "GET", path: "/v1/agents", auth: true, handler: ({ gw, user }) => ({ json: agentsOf(gw, user) }) },
  {
    method: "GET",
    path: "/v1/agents/quota",
    auth: true,
    handler({ gw, user }) {
      const running = agentsOf(gw, user).filter((a) => a.type === "remote" && a.running).length;
      return {
        json: {
          running_remote_count: running,
          remote_agents_limit: gw.state.remoteAgentsLimit,
          credits_per_hour: gw.state.creditsPerHour,
        },
      };
    },
  },
  {
    method: "POST",
    path: "/v1/agents",
    auth: true,
    handler({ gw, user, body }) {
      const { type, label, catalog_role_id: roleId } = parseJsonBody(body);
      if (type !== "local" && type !== "remote") fail(422, "type must be local or remote");
      requireText(label, "label");
      let roleName = null;
      if (roleId !== undefined) {
        const role = findOr404(gw.state.catalog, (i) => i.id === roleId && i.type === "role", "Role");
        roleName = role.display_name;
      }
      const agent = {
        id: `agt-${randomUUID()}`,
        type,
        label: label.trim(),
        running: false,
        task_count: 0,
        role_name: roleName,
      };
      agentsOf(gw, user).push(agent);
      return { status: 201, json: agent };
    },
  },
  {
    method: "DELETE",
    path: "/v1/agents/:id",
    auth: true,
    handler({ gw, user, params }) {
      findOr404(agentsOf(gw, user), (a) => a.id === params.id, "Agent");
      setAgentsOf(
        gw,
        user,
        agentsOf(gw, user).filter((a) => a.id !== params.id),
      );
      gw.state.tasks = gw.state.tasks.filter((t) => t.agent_id !== params.id);
      return undefined;
    },
  },
  ...["run", "stop"].map((action) => ({
    method: "POST",
    path: `/v1/agents/:id/${action}`,
    auth: true,
    handler({ gw, user, params }) {
      const agent = findOr404(agentsOf(gw, user), (a) => a.id === params.id, "Agent");
      if (agent.type !== "remote") fail(400, "Only remote agents run in the cloud");
      agent.running = action === "run";
      return { json: agent };
    },
  })),
  {
    method: "POST",
    path: "/v1/agents/:id/chat",
    auth: true,
    async handler(ctx) {
      const { gw, user, params } = ctx;
      findOr404(agentsOf(gw, user), (a) => a.id === params.id, "Agent");
      const request = parseJsonBody(ctx.body);
      const message = typeof request.message === "string" ? request.message : "";
      const script = gw.chatScripts.shift();
      const events = script?.events ?? defaultChatEvents(message);
      const pause = script?.delayMs ?? 25;
      recordMemory(gw.state, request.session_id, "user", message);
      startEventStream(ctx.res, ctx.cors);
      const writer = eventWriter(ctx);
      for (const event of events) {
        if (!writer.send(event)) return HANDLED;
        await sleep(pause);
      }
      const done = events.find((e) => typeof e === "object" && e.type === "done");
      if (done?.output_text) recordMemory(gw.state, request.session_id, "assistant", done.output_text);
      ctx.res.end();
      return HANDLED;
    },
  },

  // Models, voice, telemetry
  {
    method: "GET",
    path: "/v1/models",
    auth: true,
    handler: ({ gw }) => ({ json: { object: "list", data: gw.state.models } }),
  },
  {
    method: "POST",
    path: "/v1/voice/transcribe",
    auth: true,
    handler({ body, query }) {
      if (body.length === 0) fail(400, "No audio received");
      const language = query.get("language");
      return { json: { text: `  This is the stand-in transcript${language ? ` (${language})` : ""}.  ` } };
    },
  },
  {
    method: "POST",
    path: "/v1/events",
    auth: true,
    handler({ gw, body }) {
      const batch = parseJsonBody(body);
      if (!Array.isArray(batch.events)) fail(422, "events must be a list");
      gw.state.events.push(batch);
      return { status: 202, json: { accepted: batch.events.length } };
    },
  },

  // Catalog and skills
  ...["skill", "service", "role"].map((type) => ({
    method: "GET",
    path: `/v1/catalog/${type}s`,
    auth: true,
    handler: (ctx) => ({ json: { items: catalogView(ctx, type) } }),
  })),
  {
    method: "GET",
    path: "/v1/catalog/installed",
    auth: true,
    handler: ({ gw }) => ({ json: { items: gw.state.installed } }),
  },
  {
    method: "POST",
    path: "/v1/catalog/installed",
    auth: true,
    handler({ gw, body }) {
      const { catalog_item_id: itemId } = parseJsonBody(body);
      findOr404(gw.state.catalog, (i) => i.id === itemId && i.type === "service", "Service");
      const existing = gw.state.installed.find((i) => i.catalog_item_id === itemId);
      if (existing) return { json: existing };
      const record = { id: `ins-${randomUUID()}`, catalog_item_id: itemId };
      gw.state.installed.push(record);
      return { status: 201, json: record };
    },
  },
  {
    method: "DELETE",
    path: "/v1/catalog/installed/:id",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.installed, (i) => i.id === params.id, "Installation");
      gw.state.installed = gw.state.installed.filter((i) => i.id !== params.id);
      return { json: { deleted: true, id: params.id } };
    },
  },
  {
    method: "GET",
    path: "/__packages/:name",
    handler({ gw, params }) {
      const text = gw.state.packages[params.name] ?? fail(404, "Package not found");
      return { text, contentType: "text/plain; charset=utf-8" };
    },
  },
  {
    // The update endpoint of the default build: it offers the running version, so "Check for updates"
    // in the demo answers "Up to date". The desktop tests publish real updates from a server of their own.
    method: "GET",
    path: "/dashboard/latest.json",
    handler: ({ selfOrigin }) => ({
      json: {
        version: "0.2.13",
        notes: "The version you are running.",
        pub_date: "2026-12-01T00:00:00Z",
        platforms: { "linux-x86_64": { url: `${selfOrigin}/__packages/zudodure-dashboard`, signature: "" } },
      },
    }),
  },
  {
    method: "GET",
    path: "/v1/skills/manifest",
    auth: true,
    handler: ({ gw }) => ({ json: { skills: gw.state.skillManifest } }),
  },

  // Tasks
  {
    method: "GET",
    path: "/v1/tasks",
    auth: true,
    handler({ gw, query }) {
      const agentId = query.get("agent_id");
      const due = query.get("due") === "true";
      const t = Date.now();
      const tasks = gw.state.tasks
        .filter((task) => !agentId || task.agent_id === agentId)
        .filter(
          (task) => !due || (task.state === "scheduled" && task.next_run_at && Date.parse(task.next_run_at) <= t),
        );
      return { json: tasks };
    },
  },
  {
    method: "POST",
    path: "/v1/tasks",
    auth: true,
    handler({ gw, body }) {
      const input = parseJsonBody(body);
      const agent = findOr404(anyAgent(gw), (a) => a.id === input.agent_id, "Agent");
      const prompt = requireText(input.prompt, "prompt");
      const schedule = requireText(input.schedule, "schedule");
      const task = {
        id: `tsk-${randomUUID()}`,
        agent_id: agent.id,
        name: input.name || prompt.slice(0, 40),
        prompt,
        schedule,
        schedule_display: describeSchedule(schedule),
        enabled: true,
        state: "scheduled",
        last_status: null,
        next_run_at: new Date(Date.now() + 3_600_000).toISOString(),
        last_run_at: null,
        created_at: now(),
        repeat: { times: Number.isInteger(input.repeat) ? input.repeat : null, completed: 0 },
        model_id: input.model_id ?? null,
        verify: input.verify === true,
        max_attempts: Number.isInteger(input.max_attempts) ? input.max_attempts : null,
        last_error: null,
        last_verified: null,
        last_attempts: null,
        last_critique: null,
        last_output: null,
        last_run_messages: null,
      };
      gw.state.tasks.push(task);
      agent.task_count += 1;
      return { status: 201, json: task };
    },
  },
  {
    method: "POST",
    path: "/v1/tasks/:id/result",
    auth: true,
    handler({ gw, params, body }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      const { success, output, error } = parseJsonBody(body);
      if (typeof success !== "boolean") fail(422, "success must be a boolean");
      Object.assign(task, {
        last_status: success ? "ok" : "error",
        last_output: output ?? null,
        last_error: error ?? null,
        last_run_at: now(),
        last_attempts: 1,
        next_run_at: new Date(Date.now() + 86_400_000).toISOString(),
      });
      task.repeat.completed += 1;
      return { json: { ok: true } };
    },
  },
  {
    method: "PATCH",
    path: "/v1/tasks/:id",
    auth: true,
    handler({ gw, params, body }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      const change = parseJsonBody(body);
      if ("state" in change) {
        if (change.state !== "scheduled" && change.state !== "paused") fail(422, "state must be scheduled or paused");
        task.state = change.state;
        // Pausing keeps the task enabled (its card reads "paused"); resuming enables a disabled one.
        if (change.state === "scheduled") task.enabled = true;
      }
      if ("verify" in change) task.verify = change.verify === true;
      if ("model_id" in change) task.model_id = change.model_id || null;
      return { json: task };
    },
  },
  {
    method: "DELETE",
    path: "/v1/tasks/:id",
    auth: true,
    handler({ gw, params }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      gw.state.tasks = gw.state.tasks.filter((t) => t !== task);
      const agent = anyAgent(gw).find((a) => a.id === task.agent_id);
      if (agent) agent.task_count = Math.max(0, agent.task_count - 1);
      return undefined;
    },
  },
  {
    method: "POST",
    path: "/v1/tasks/:id/trigger",
    auth: true,
    handler({ gw, params }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      const agent = anyAgent(gw).find((a) => a.id === task.agent_id);
      if (agent?.type === "remote") {
        // Cloud agents run their tasks at the service; the stand-in answers at once.
        Object.assign(task, {
          last_status: "ok",
          last_run_at: now(),
          last_attempts: 1,
          last_output: `Ran “${task.name}” on ${agent.label}.`,
          last_error: null,
        });
        task.repeat.completed += 1;
      } else {
        task.next_run_at = now();
      }
      return { json: { ok: true } };
    },
  },

  // Secrets
  {
    method: "GET",
    path: "/v1/secrets",
    auth: true,
    handler: ({ gw }) => ({
      json: { secrets: gw.state.secrets.map((s) => ({ name: s.name, field_names: Object.keys(s.fields) })) },
    }),
  },
  {
    method: "POST",
    path: "/v1/secrets",
    auth: true,
    handler({ gw, body }) {
      const { name, service, fields } = parseJsonBody(body);
      requireText(name, "name");
      if (!fields || typeof fields !== "object" || Array.isArray(fields)) fail(422, "fields must be an object");
      if (!Object.values(fields).every((v) => typeof v === "string")) fail(422, "field values must be texts");
      gw.state.secrets = gw.state.secrets.filter((s) => s.name !== name);
      gw.state.secrets.push({ name, service: service ?? name, fields });
      return { json: { name, field_names: Object.keys(fields) } };
    },
  },
  {
    method: "DELETE",
    path: "/v1/secrets/:name",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.secrets, (s) => s.name === params.name, "Secret");
      gw.state.secrets = gw.state.secrets.filter((s) => s.name !== params.name);
      return undefined;
    },
  },

  // Channels
  { method: "GET", path: "/v1/channels", auth: true, handler: ({ gw }) => ({ json: gw.state.channels }) },
  {
    method: "GET",
    path: "/v1/channels/inbox",
    auth: true,
    handler({ gw, query }) {
      const since = int(query.get("since"), 0);
      const items = gw.state.inbox.filter((i) => i.seq > since);
      const cursor = String(items.length ? items[items.length - 1].seq : Math.max(since, gw.state.inboxSeq));
      return { json: { cursor, items: items.map(({ seq: _s, ...item }) => item) } };
    },
  },
  {
    method: "GET",
    path: "/v1/channels/stream",
    auth: true,
    handler(ctx) {
      startEventStream(ctx.res, ctx.cors);
      const writer = eventWriter(ctx);
      const stream = {
        send: (event) => writer.send(event),
        end: () => ctx.res.end(),
      };
      ctx.res.write(": connected\n\n");
      const heartbeat = setInterval(() => ctx.res.write(": keep-alive\n\n"), 15_000);
      ctx.gw.channelStreams.add(stream);
      ctx.res.on("close", () => {
        clearInterval(heartbeat);
        ctx.gw.channelStreams.delete(stream);
      });
      if (ctx.dropStreamAfter === 0) ctx.res.socket?.destroy();
      return HANDLED;
    },
  },
  {
    method: "POST",
    path: "/v1/channels/agent/message",
    auth: true,
    handler({ gw, body }) {
      const { from_agent_id: fromId, conversation_id: conversationId, body: text } = parseJsonBody(body);
      findOr404(anyAgent(gw), (a) => a.id === fromId, "Agent");
      const conversation = findOr404(gw.state.conversations, (c) => c.id === conversationId, "Conversation");
      const record = storeChannelMessage(gw, conversation, {
        sender_type: "agent",
        sender_id: fromId,
        body: String(text ?? ""),
      });
      gw.pushChannelEvent({ type: "channel_message", conversation_id: conversation.id, message: record });
      return { json: record };
    },
  },
  {
    method: "GET",
    path: "/v1/channels/:channel/conversations",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.channels, (c) => c.id === params.channel, "Channel");
      return { json: gw.state.conversations.filter((c) => c.channel_id === params.channel).map(publicConversation) };
    },
  },
  {
    method: "POST",
    path: "/v1/channels/:channel/conversations",
    auth: true,
    handler({ gw, params, body, user }) {
      findOr404(gw.state.channels, (c) => c.id === params.channel, "Channel");
      const { kind, agent_ids: agentIds } = parseJsonBody(body);
      if (kind !== "direct" && kind !== "agent_to_agent") fail(422, "kind must be direct or agent_to_agent");
      if (!Array.isArray(agentIds) || agentIds.length === 0) fail(422, "agent_ids must list at least one agent");
      const agents = agentIds.map((id) => findOr404(anyAgent(gw), (a) => a.id === id, "Agent"));
      const participants = [
        ...(kind === "direct" ? [{ participant_type: "user", participant_id: user.id, agent_session_id: null }] : []),
        ...agents.map((a) => ({
          participant_type: "agent",
          participant_id: a.id,
          agent_session_id: `ses-${randomUUID()}`,
        })),
      ];
      const conversation = {
        id: `cnv-${randomUUID()}`,
        channel_id: params.channel,
        kind,
        title: agents.map((a) => a.label).join(", "),
        participants,
        last_message_at: null,
        created_at: now(),
      };
      gw.state.conversations.unshift(conversation);
      return { status: 201, json: publicConversation(conversation) };
    },
  },
  {
    method: "DELETE",
    path: "/v1/channels/:channel/conversations/:conversation",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      const { state } = ctx.gw;
      state.conversations = state.conversations.filter((c) => c !== conversation);
      state.channelMessages = state.channelMessages.filter((m) => m.conversation_id !== conversation.id);
      return { json: { deleted: true, id: conversation.id } };
    },
  },
  {
    method: "GET",
    path: "/v1/channels/:channel/conversations/:conversation/messages",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      const all = ctx.gw.state.channelMessages.filter((m) => m.conversation_id === conversation.id);
      return { json: all.slice(-int(ctx.query.get("limit"), 100)) };
    },
  },
  {
    method: "POST",
    path: "/v1/channels/:channel/conversations/:conversation/messages",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      const { body: text, model_id: modelId } = parseJsonBody(ctx.body);
      requireText(text, "body");
      const record = storeChannelMessage(ctx.gw, conversation, {
        sender_type: "user",
        sender_id: ctx.user.id,
        body: text,
        payload: modelId ? { model_id: modelId } : {},
      });
      routeToAgents(ctx.gw, conversation, record);
      return { status: 201, json: record };
    },
  },
  {
    method: "POST",
    path: "/v1/channels/:channel/conversations/:conversation/join",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      if (!conversation.participants.some((p) => p.participant_id === ctx.user.id)) {
        conversation.participants.push({
          participant_type: "user",
          participant_id: ctx.user.id,
          agent_session_id: null,
        });
      }
      return { json: { joined: true } };
    },
  },

  // Files and their presigned addresses
  {
    method: "GET",
    path: "/v1/files",
    auth: true,
    handler: ({ gw }) => ({
      json: { files: [...gw.state.files.values()].filter((f) => f.completed).map((f) => f.record) },
    }),
  },
  {
    method: "POST",
    path: "/v1/files",
    auth: true,
    handler({ gw, body, selfOrigin }) {
      const { filename, content_type: contentType, size } = parseJsonBody(body);
      requireText(filename, "filename");
      if (!Number.isInteger(size) || size < 0) fail(422, "size must be a whole number of bytes");
      const id = randomUUID();
      const created = Date.now();
      gw.state.files.set(id, {
        record: {
          file_id: id,
          filename,
          content_type: contentType || "application/octet-stream",
          size,
          created_by: "user",
          created_at: new Date(created).toISOString(),
          expires_at: new Date(created + FILE_LIFETIME_MS).toISOString(),
        },
        bytes: null,
        completed: false,
      });
      return {
        status: 201,
        json: { file_id: id, upload_url: `${selfOrigin}/__files/${id}/upload?sig=${fileSignature(gw, id, "put")}` },
      };
    },
  },
  {
    method: "PUT",
    path: "/__files/:id/upload",
    handler({ gw, params, query, body, req }) {
      const file = gw.state.files.get(params.id);
      if (!file || query.get("sig") !== fileSignature(gw, params.id, "put")) fail(403, "Upload address is not valid");
      file.bytes = body;
      file.uploadedType = req.headers["content-type"] ?? null;
      return { json: { ok: true } };
    },
  },
  {
    method: "POST",
    path: "/v1/files/:id/complete",
    auth: true,
    handler({ gw, params }) {
      const file = gw.state.files.get(params.id) ?? fail(404, "File not found");
      if (file.bytes === null) fail(409, "The upload has not arrived yet");
      file.completed = true;
      file.record.size = file.bytes.length;
      return { json: file.record };
    },
  },
  {
    method: "GET",
    path: "/v1/files/:id/download",
    auth: true,
    handler({ gw, params, selfOrigin }) {
      const file = gw.state.files.get(params.id);
      if (!file?.completed) fail(404, "File not found");
      return {
        json: { download_url: `${selfOrigin}/__files/${params.id}/content?sig=${fileSignature(gw, params.id, "get")}` },
      };
    },
  },
  {
    method: "GET",
    path: "/__files/:id/content",
    handler({ gw, params, query }) {
      const file = gw.state.files.get(params.id);
      if (!file?.completed || query.get("sig") !== fileSignature(gw, params.id, "get"))
        fail(403, "Download link is not valid");
      return {
        text: file.bytes,
        contentType: file.record.content_type,
        headers: { "Content-Disposition": `attachment; filename="${file.record.filename.replace(/"/g, "")}"` },
      };
    },
  },
  {
    method: "DELETE",
    path: "/v1/files/:id",
    auth: true,
    handler({ gw, params }) {
      if (!gw.state.files.delete(params.id)) fail(404, "File not found");
      return undefined;
    },
  },
];
