// The test-only control path: inject faults, push stream events, script chat answers, mint tokens and
// read the log of received requests. Never part of the product.
import { fail } from "../shared/http.mjs";
import { parseJsonBody } from "./http.mjs";

const FAULT_KEYS = [
  "gateway",
  "method",
  "path",
  "pathPrefix",
  "status",
  "detail",
  "body",
  "contentType",
  "delayMs",
  "refuse",
  "dropStream",
  "afterEvents",
];

export const controlRoutes = [
  {
    // Tells the demo's start script that the server on its port is this stand-in, not a stranger.
    method: "GET",
    path: "/__control/identity",
    handler: () => ({ json: { standin: "zudodure-gateway" } }),
  },
  {
    method: "POST",
    path: "/__control/reset",
    handler({ gw }) {
      gw.reset();
      return { json: { ok: true } };
    },
  },
  {
    method: "GET",
    path: "/__control/requests",
    handler({ gw, query }) {
      const gateway = query.get("gateway");
      const prefix = query.get("path");
      const requests = gw.log.filter(
        (r) => (!gateway || r.gateway === gateway) && (!prefix || r.path.startsWith(prefix)),
      );
      return { json: { requests } };
    },
  },
  {
    method: "DELETE",
    path: "/__control/requests",
    handler({ gw }) {
      gw.log = [];
      return { json: { ok: true } };
    },
  },
  {
    method: "POST",
    path: "/__control/faults",
    handler({ gw, body }) {
      const input = parseJsonBody(body);
      const fault = { id: ++gw.faultSeq, times: Number.isInteger(input.times) ? input.times : 1 };
      for (const key of FAULT_KEYS) if (input[key] !== undefined) fault[key] = input[key];
      if (!fault.status && !fault.delayMs && !fault.refuse && !fault.dropStream) {
        fail(422, "a fault needs status, delayMs, refuse or dropStream");
      }
      gw.faults.push(fault);
      return { status: 201, json: fault };
    },
  },
  {
    method: "DELETE",
    path: "/__control/faults",
    handler({ gw }) {
      gw.faults = [];
      return { json: { ok: true } };
    },
  },
  {
    method: "POST",
    path: "/__control/channel-events",
    handler({ gw, body }) {
      const { events = [], raw } = parseJsonBody(body);
      let delivered = 0;
      for (const event of events) delivered = gw.pushChannelEvent(event);
      if (typeof raw === "string") delivered = gw.pushChannelEvent(raw);
      return { json: { delivered, streams: gw.channelStreams.size } };
    },
  },
  {
    method: "POST",
    path: "/__control/chat-script",
    handler({ gw, body }) {
      const { events, raw, delayMs } = parseJsonBody(body);
      const script = { events: typeof raw === "string" ? [raw] : events, delayMs };
      if (!Array.isArray(script.events)) fail(422, "events must be a list (or raw a text)");
      gw.chatScripts.push(script);
      return { status: 201, json: { queued: gw.chatScripts.length } };
    },
  },
  {
    method: "POST",
    path: "/__control/token",
    handler({ gw, body }) {
      const input = body.length ? parseJsonBody(body) : {};
      const user =
        gw.state.users.find((u) => u.email === (input.email ?? gw.state.users[0].email)) ?? fail(404, "User not found");
      return { json: { access_token: gw.issueToken(user, input.expiresInSeconds ?? undefined), sub: user.id } };
    },
  },
  {
    method: "GET",
    path: "/__control/state/:key",
    handler({ gw, params }) {
      if (params.key === "files") {
        return {
          json: [...gw.state.files.values()].map((f) => ({
            ...f.record,
            completed: f.completed,
            uploaded_type: f.uploadedType ?? null,
            content: f.bytes?.toString("utf8") ?? null,
          })),
        };
      }
      if (!(params.key in gw.state)) fail(404, "No such state");
      return { json: gw.state[params.key] };
    },
  },
  {
    // Replaces one part of the state, e.g. the budget or the quest track, for a test's own case. Files are
    // given as a list of records, each with an optional text `content`.
    method: "PUT",
    path: "/__control/state/:key",
    handler({ gw, params, body }) {
      if (!(params.key in gw.state)) fail(404, "No such state");
      const value = parseJsonBody(body);
      if (params.key === "files") {
        if (!Array.isArray(value)) fail(422, "files must be a list of records");
        gw.state.files = new Map(
          value.map(({ content = "", ...record }) => [
            record.file_id,
            { record, bytes: Buffer.from(String(content)), completed: true },
          ]),
        );
      } else {
        gw.state[params.key] = value;
      }
      return { json: { ok: true } };
    },
  },
];
