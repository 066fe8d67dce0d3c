// The stand-in agent daemon without its server: the state, the handling of one HTTP request (the health
// probe, the API, the test-only control path) and of one WebSocket client. `server.mjs` puts it behind a
// loopback HTTP server with a WebSocket endpoint; the web tests drive it in their own process. Node's
// request, response and `ws` socket objects, or look-alikes, go in.
import { apiRoutes } from "./api.mjs";
import { endChildren } from "./children.mjs";
import { controlRoutes } from "./control.mjs";
import { HttpError, corsHeaders, isAllowedOrigin, sendJson } from "../shared/http.mjs";
import { compileRoutes, findRoute } from "../shared/routes.mjs";
import { CORS_POLICY, bearerToken } from "./http.mjs";
import { serveConnection } from "./socket.mjs";
import { addSkill, createState } from "./state.mjs";

// Frames kept for the control path; a long demo session must not grow without bound.
const FRAME_LOG_LIMIT = 10000;

const API = compileRoutes(apiRoutes);
const CONTROL = compileRoutes(controlRoutes);

/**
 * @param options { host, port, token, stepMs, shellExecPolicy, filesystemAccessPolicy, mcpServers, gatewayUrl, log }
 */
export function createDaemonApp({ token, stepMs = 40, log = () => {}, gatewayUrl = null, ...settings }) {
  if (typeof token !== "string" || token === "") throw new Error("a daemon needs an access token");
  let idSeq = 0;
  const sockets = new Map();

  const daemon = {
    token,
    stepMs,
    log,
    // Where installed skills are published (the agent's daemon.gateway_url); none in most tests.
    gatewayUrl,
    state: createState(settings),
    queue: [],
    frames: [],
    frameSeq: 0,
    faults: [],
    suggestions: new Map(),
    // Pairing requests raised through the control path, each with the user's answer once it came.
    pairings: [],
    children: [],
    newId: (prefix) => `${prefix}-${(++idSeq).toString(36)}-${Math.random().toString(36).slice(2, 8)}`,
    logFrame(connection, text) {
      daemon.frames.push({ seq: ++daemon.frameSeq, connection, text });
      if (daemon.frames.length > FRAME_LOG_LIMIT) daemon.frames.splice(0, daemon.frames.length - FRAME_LOG_LIMIT);
    },
    onSuggestion: (id, name) => daemon.suggestions.set(id, name),
    onSuggestionAnswer(id, accepted) {
      const name = daemon.suggestions.get(id);
      if (name === undefined) return;
      daemon.suggestions.delete(id);
      if (accepted) addSkill(daemon.state, name);
    },
    connectionCounts() {
      const conns = [...sockets.values()];
      return { open: conns.length, authenticated: conns.filter((c) => c.authenticated).length };
    },
    activeRunIds: () => [...sockets.values()].flatMap((c) => [...c.runs.keys()]),
    /** Asks every authenticated client, as an extension that just connected would; answers the count. */
    requestPairing({ pairing_id: pairingId = daemon.newId("pairing"), browser = "chrome", version } = {}) {
      const event = { type: "ext_pairing_request", pairing_id: pairingId, browser };
      if (version !== undefined) event.version = version;
      daemon.pairings.push({ pairing_id: pairingId, browser, version: version ?? null, approved: null });
      return { pairing_id: pairingId, sent: sendToAuthenticated(event) };
    },
    cancelPairing(pairingId) {
      return { sent: sendToAuthenticated({ type: "ext_pairing_cancel", pairing_id: pairingId }) };
    },
    onPairingAnswer(pairingId, approved) {
      const pairing = daemon.pairings.find((p) => p.pairing_id === pairingId && p.approved === null);
      if (pairing) pairing.approved = approved;
    },
    dropSockets() {
      const open = [...sockets.keys()];
      for (const ws of open) ws.terminate();
      return open.length;
    },
    reset() {
      daemon.state = createState(settings);
      daemon.queue.length = 0;
      daemon.frames = [];
      daemon.faults = [];
      daemon.suggestions.clear();
      daemon.pairings = [];
    },
  };

  function sendToAuthenticated(event) {
    let sent = 0;
    for (const [ws, conn] of sockets) {
      if (!conn.authenticated || ws.readyState !== ws.OPEN) continue;
      ws.send(JSON.stringify(event));
      sent++;
    }
    return sent;
  }

  function takeFault(method, pathname) {
    const index = daemon.faults.findIndex((f) => f.method === method && f.path === pathname);
    if (index < 0) return null;
    const fault = daemon.faults[index];
    if (--fault.times === 0) daemon.faults.splice(index, 1);
    return fault;
  }

  async function route(req, res, url) {
    const cors = corsHeaders(req, CORS_POLICY);
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    if (url.pathname === "/health" && req.method === "GET") {
      sendJson(res, 200, { status: "ok" }, { ...cors, Connection: "close" });
      return;
    }
    const isControl = url.pathname.startsWith("/__control/");
    const { route: found, params, allowed } = findRoute(isControl ? CONTROL : API, req.method, url.pathname);
    if (!found) {
      if (allowed?.length) sendJson(res, 405, { detail: "Method not allowed" }, { ...cors, Allow: allowed.join(", ") });
      else sendJson(res, 404, { detail: "Not found" }, cors);
      return;
    }
    if (!isControl) {
      const given = bearerToken(req);
      const refused = found.auth === "required" ? given !== token : given !== null && given !== token;
      if (refused) {
        sendJson(res, 401, { detail: "Not authenticated" }, { ...cors, "WWW-Authenticate": "Bearer" });
        return;
      }
      const fault = takeFault(req.method, url.pathname);
      if (fault) {
        if (fault.detail === undefined) {
          res.writeHead(fault.status, { ...cors, "Content-Type": "text/plain" });
          res.end("Internal Server Error");
        } else {
          sendJson(res, fault.status, { detail: fault.detail }, cors);
        }
        return;
      }
    }
    const answer = await found.handle({ daemon, state: daemon.state, req, url, params });
    sendJson(res, 200, answer, cors);
  }

  /** Answers one HTTP request. */
  function handle(req, res) {
    const url = new URL(req.url, "http://daemon.invalid");
    route(req, res, url).catch((error) => {
      if (res.headersSent) return res.destroy();
      if (error instanceof HttpError)
        sendJson(res, error.status, { detail: error.detail }, corsHeaders(req, CORS_POLICY));
      else sendJson(res, 500, { detail: String(error?.message ?? error) }, corsHeaders(req, CORS_POLICY));
    });
  }

  let connectionSeq = 0;
  /** Serves one client's open WebSocket until it closes. */
  function accept(ws) {
    const id = ++connectionSeq;
    sockets.set(ws, serveConnection(ws, id, daemon));
    log(`socket ${id} open`);
    ws.on("close", () => {
      sockets.delete(ws);
      log(`socket ${id} closed`);
    });
  }

  /** Ends the daemon's own processes and every socket. */
  function end() {
    endChildren(daemon);
    for (const ws of sockets.keys()) ws.terminate();
  }

  return { daemon, handle, accept, end };
}

/**
 * Why a WebSocket upgrade is refused ("404 Not Found", "403 Forbidden"), or null: the socket is at /ws only,
 * and a page of another origin must not reach the agent, even though it would still need the token.
 */
export function upgradeRefusal(requestUrl, origin) {
  const { pathname } = new URL(requestUrl, "http://daemon.invalid");
  if (pathname !== "/ws") return "404 Not Found";
  return origin && !isAllowedOrigin(origin) ? "403 Forbidden" : null;
}
