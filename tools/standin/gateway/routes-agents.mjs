// The signed-in user's agents: the list and quota, adding and removing, running cloud agents, and chat
// with a cloud agent as a stream of events.
import { randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { HANDLED, eventWriter, findOr404, parseJsonBody, requireText, sleep, startEventStream } from "./http.mjs";
import { recordMemory } from "./routes-memory.mjs";
import { DEMO_USER } from "./seed.mjs";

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
export const anyAgent = (gw) => [...gw.state.agents, ...Object.values(gw.state.accountAgents).flat()];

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

export const agentRoutes = [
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
];
