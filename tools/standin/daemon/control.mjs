// The test-only control path: queue the next scenarios, read the received WebSocket frames verbatim,
// make an API route fail, look at the daemon's state, start over. Never part of the product.
import { fail } from "../shared/http.mjs";
import { childRoutes } from "./children.mjs";
import { readJsonObject } from "./http.mjs";
import { ANSWER, SCENARIO_NAMES } from "./scenarios.mjs";
import { readToolList } from "./tools.mjs";

const METHODS = ["GET", "POST", "PATCH"];

/** The queue as names: a scripted answer shows as "answer", not as its (possibly huge) text. */
const queuedNames = (daemon) => daemon.queue.map((entry) => (typeof entry === "string" ? entry : ANSWER));

export const controlRoutes = [
  {
    method: "GET",
    path: "/__control/state",
    handle: ({ daemon }) => ({
      connections: daemon.connectionCounts(),
      active_runs: daemon.activeRunIds(),
      queued_scenarios: queuedNames(daemon),
      scenarios: SCENARIO_NAMES,
      shell_exec_policy: daemon.state.shellExecPolicy,
      installs: daemon.state.installs,
      faults: daemon.faults,
      pairings: daemon.pairings,
    }),
  },
  {
    method: "POST",
    path: "/__control/scenario",
    handle: async ({ daemon, req }) => {
      const { name } = await readJsonObject(req);
      if (!SCENARIO_NAMES.includes(name)) fail(422, `Unknown scenario; known: ${SCENARIO_NAMES.join(", ")}`);
      daemon.queue.push(name);
      return { queued_scenarios: queuedNames(daemon) };
    },
  },
  {
    // The next chat run without a mark answers with `text` in one text delta: answers of any shape for tests.
    method: "POST",
    path: "/__control/answer",
    handle: async ({ daemon, req }) => {
      const { text } = await readJsonObject(req);
      if (typeof text !== "string" || text === "") fail(422, "text must be a non-empty text");
      daemon.queue.push({ text });
      return { queued_scenarios: queuedNames(daemon) };
    },
  },
  {
    // Frames after sequence number `since` (default 0), each { seq, connection, text } with the text as received.
    method: "GET",
    path: "/__control/frames",
    handle: ({ daemon, url }) => {
      const since = Number(url.searchParams.get("since") ?? 0);
      if (!Number.isInteger(since) || since < 0) fail(422, "since must be a whole number");
      const frames = daemon.frames.filter((f) => f.seq > since);
      return { frames, last_seq: daemon.frameSeq };
    },
  },
  {
    // The next `times` (default 1) requests matching method and path get `status`, with {detail} when given.
    method: "POST",
    path: "/__control/fault",
    handle: async ({ daemon, req }) => {
      const body = await readJsonObject(req);
      const { method, path, status, detail, times = 1 } = body;
      if (!METHODS.includes(method)) fail(422, `method must be one of: ${METHODS.join(", ")}`);
      if (typeof path !== "string" || !path.startsWith("/")) fail(422, "path must start with /");
      if (!Number.isInteger(status) || status < 100 || status > 599) fail(422, "status must be an HTTP status");
      if (detail !== undefined && typeof detail !== "string") fail(422, "detail must be text");
      if (!Number.isInteger(times) || times < 1) fail(422, "times must be a positive whole number");
      daemon.faults.push({ method, path, status, detail, times });
      return { faults: daemon.faults };
    },
  },
  {
    // Replaces the tool list (until reset), e.g. to make a group appear or vanish between two loads.
    method: "POST",
    path: "/__control/tools",
    handle: async ({ daemon, req }) => {
      daemon.state.tools = readToolList(await readJsonObject(req));
      return { count: daemon.state.tools.length };
    },
  },
  {
    // A browser extension asks to pair: {pairing_id?, browser?, version?} goes to every authenticated client.
    method: "POST",
    path: "/__control/pairing",
    handle: async ({ daemon, req }) => {
      const { pairing_id: pairingId, browser, version } = await readJsonObject(req);
      for (const [key, value] of Object.entries({ pairing_id: pairingId, browser, version })) {
        if (value !== undefined && (typeof value !== "string" || value === "")) fail(422, `${key} must be text`);
      }
      return daemon.requestPairing({ pairing_id: pairingId, browser, version });
    },
  },
  {
    // The extension withdraws its request: {pairing_id}.
    method: "POST",
    path: "/__control/pairing/cancel",
    handle: async ({ daemon, req }) => {
      const { pairing_id: pairingId } = await readJsonObject(req);
      if (typeof pairingId !== "string" || pairingId === "") fail(422, "pairing_id must be text");
      return daemon.cancelPairing(pairingId);
    },
  },
  {
    // Drops every open socket without a closing handshake, as a daemon that crashed would.
    method: "POST",
    path: "/__control/disconnect",
    handle: ({ daemon }) => ({ closed: daemon.dropSockets() }),
  },
  {
    method: "POST",
    path: "/__control/reset",
    handle: ({ daemon }) => {
      daemon.reset();
      return { ok: true };
    },
  },
  ...childRoutes,
];
