// The daemon's HTTP API over its in-memory state. Reads of the tool list, MCP servers, roles and
// workspace skills are open (a wrong token that is sent is still refused); settings and every change
// need the bearer token.
import { readJsonObject } from "./http.mjs";
import { publishSkill } from "./publish.mjs";
import * as S from "./state.mjs";

const OK = { ok: true };

export const apiRoutes = [
  {
    method: "GET",
    path: "/tools",
    auth: "optional",
    handle: ({ state }) => ({ tools: state.tools, count: state.tools.length }),
  },
  { method: "GET", path: "/config/daemon", auth: "required", handle: ({ state }) => S.daemonSettings(state) },
  {
    method: "PATCH",
    path: "/config/daemon",
    auth: "required",
    handle: async ({ state, req }) => {
      S.setShellPolicy(state, await readJsonObject(req));
      return S.daemonSettings(state);
    },
  },
  { method: "GET", path: "/mcps", auth: "optional", handle: ({ state }) => ({ mcps: state.mcps }) },
  {
    method: "POST",
    path: "/mcps/:name/enable",
    auth: "required",
    handle: ({ state, params }) => S.setMcpEnabled(state, params.name, true),
  },
  {
    method: "POST",
    path: "/mcps/:name/disable",
    auth: "required",
    handle: ({ state, params }) => S.setMcpEnabled(state, params.name, false),
  },
  { method: "GET", path: "/roles", auth: "optional", handle: ({ state }) => ({ roles: state.roles }) },
  {
    method: "POST",
    path: "/roles/unload",
    auth: "required",
    handle: ({ state }) => {
      S.unloadRoles(state);
      return OK;
    },
  },
  {
    method: "POST",
    path: "/roles/:name/load",
    auth: "required",
    handle: ({ state, params }) => S.loadRole(state, params.name),
  },
  { method: "GET", path: "/workspace/skills", auth: "optional", handle: ({ state }) => ({ skills: state.skills }) },
  {
    method: "POST",
    path: "/workspace/install",
    auth: "required",
    handle: async ({ daemon, state, req }) => {
      const jwt = req.headers["x-gateway-jwt"] ? String(req.headers["x-gateway-jwt"]) : null;
      const body = await readJsonObject(req);
      const result = S.install(state, body, jwt);
      await publishSkill(daemon.gatewayUrl, jwt, body);
      return result;
    },
  },
];
