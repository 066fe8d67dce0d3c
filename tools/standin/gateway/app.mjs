// The stand-in cloud gateway without its servers: the in-memory state and the handling of one request of
// the main gateway or the connector gateway. `server.mjs` puts it behind two loopback HTTP servers; the web
// tests drive it in their own process. Node's request and response objects, or look-alikes, go in.
import { HttpError, corsHeaders, readBody, sendJson, sendText } from "../shared/http.mjs";
import { compileRoutes, findRoute } from "../shared/routes.mjs";
import { CORS_POLICY, HANDLED, sleep } from "./http.mjs";
import { makeSigner } from "./jwt.mjs";
import { seedState } from "./seed.mjs";
import { authRoutes } from "./routes-auth.mjs";
import { agentRoutes } from "./routes-agents.mjs";
import { channelRoutes } from "./routes-channels.mjs";
import { fileRoutes } from "./routes-files.mjs";
import { memoryRoutes } from "./routes-memory.mjs";
import { secretRoutes } from "./routes-secrets.mjs";
import { taskRoutes } from "./routes-tasks.mjs";
import { usageRoutes } from "./routes-usage.mjs";
import { connectorRoutes } from "./routes-connectors.mjs";
import { marketRoutes } from "./routes-market.mjs";
import { questRoutes } from "./routes-quests.mjs";
import { controlRoutes } from "./control.mjs";

const TOKEN_LIFETIME_S = 24 * 3600;
// A fixed signing secret, so that a dashboard keeps its demo session across restarts of the stand-in.
// This is demo equipment on loopback; the secret protects nothing.
const DEMO_SECRET = "zudodure-standin-demo-secret";

export function createGatewayApp({ host = "127.0.0.1" } = {}) {
  const signer = makeSigner(DEMO_SECRET);
  const gw = {
    state: seedState(),
    signer,
    log: [],
    logSeq: 0,
    faults: [],
    faultSeq: 0,
    channelStreams: new Set(),
    chatScripts: [],
    oauthPending: new Map(),
    oauthCodes: new Map(),
    uploadSecret: Math.random().toString(36).slice(2),
    urls: { main: "", mcp: "" },
    issueToken(user, lifetime = TOKEN_LIFETIME_S) {
      const iat = Math.floor(Date.now() / 1000);
      return signer.sign({ sub: user.id, email: user.email, name: user.name, iat, exp: iat + lifetime });
    },
    /** Sends one event to every open channel stream; answers how many streams took it. */
    pushChannelEvent(event) {
      for (const stream of gw.channelStreams) stream.send(event);
      return gw.channelStreams.size;
    },
    reset() {
      gw.state = seedState();
      gw.log = [];
      gw.faults = [];
      gw.chatScripts = [];
      gw.oauthPending.clear();
      gw.oauthCodes.clear();
    },
  };

  const tables = {
    main: compileRoutes([
      ...controlRoutes,
      ...authRoutes,
      ...usageRoutes,
      ...memoryRoutes,
      ...agentRoutes,
      ...marketRoutes,
      ...taskRoutes,
      ...secretRoutes,
      ...channelRoutes,
      ...fileRoutes,
      ...questRoutes,
    ]),
    mcp: compileRoutes([...controlRoutes, ...connectorRoutes]),
  };

  function takeFault(gateway, method, pathname) {
    const index = gw.faults.findIndex(
      (f) =>
        (!f.gateway || f.gateway === gateway) &&
        (!f.method || f.method.toUpperCase() === method) &&
        (f.path === undefined || f.path === pathname) &&
        (f.pathPrefix === undefined || pathname.startsWith(f.pathPrefix)),
    );
    if (index < 0) return null;
    const fault = gw.faults[index];
    if (fault.times > 0 && --fault.times === 0) gw.faults.splice(index, 1);
    return fault;
  }

  function authenticate(req) {
    const header = String(req.headers.authorization ?? "");
    if (!header.startsWith("Bearer ")) throw new HttpError(401, "Not authenticated");
    const payload = signer.verify(header.slice(7).trim());
    if (!payload) throw new HttpError(401, "Session expired or invalid — please sign in again");
    const user = gw.state.users.find((u) => u.id === payload.sub);
    if (!user) throw new HttpError(401, "Unknown user");
    if (!user.active) throw new HttpError(403, "This account is deactivated.");
    return user;
  }

  async function handle(gateway, req, res) {
    const url = new URL(req.url, `http://${req.headers.host ?? host}`);
    const cors = corsHeaders(req, CORS_POLICY);
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    const body = await readBody(req);
    const isControl = url.pathname.startsWith("/__control/");
    if (!isControl) {
      gw.log.push({
        seq: ++gw.logSeq,
        gateway,
        method: req.method,
        path: url.pathname + url.search,
        headers: pairs(req.rawHeaders),
        body: body.toString("utf8"),
        bodyBase64: body.toString("base64"),
      });
    }

    const fault = isControl ? null : takeFault(gateway, req.method, url.pathname);
    if (fault?.delayMs) await sleep(fault.delayMs);
    if (fault?.refuse) {
      req.socket.destroy();
      return;
    }
    if (fault?.status) {
      if (fault.body !== undefined) {
        sendText(res, fault.status, fault.body, fault.contentType ?? "text/html", cors);
      } else {
        sendJson(res, fault.status, fault.detail === undefined ? {} : { detail: fault.detail }, cors);
      }
      return;
    }

    const ctx = {
      gw,
      gateway,
      req,
      res,
      url,
      body,
      cors,
      query: url.searchParams,
      selfOrigin: `http://${req.headers.host}`,
      dropStreamAfter: fault?.dropStream ? (fault.afterEvents ?? 0) : null,
      user: null,
    };
    try {
      const { route, params } = findRoute(tables[gateway], req.method, url.pathname);
      if (!route) throw new HttpError(404, "Not Found");
      ctx.params = params;
      if (route.auth) ctx.user = authenticate(req);
      const result = await route.handler(ctx);
      if (result === HANDLED) return;
      if (ctx.dropStreamAfter !== null) {
        // A dropped answer: the head and a part of the body, then the connection goes.
        res.writeHead(result?.status ?? 200, { "Content-Type": "application/json", ...cors });
        res.write("{");
        res.socket?.destroy();
        return;
      }
      if (result === undefined || result.status === 204) {
        res.writeHead(204, cors);
        res.end();
      } else if (result.text !== undefined) {
        sendText(res, result.status ?? 200, result.text, result.contentType, { ...cors, ...result.headers });
      } else if (result.redirect) {
        res.writeHead(302, { Location: result.redirect, ...cors });
        res.end();
      } else {
        sendJson(res, result.status ?? 200, result.json, cors);
      }
    } catch (error) {
      if (error instanceof HttpError) sendJson(res, error.status, { detail: error.detail }, cors);
      else {
        console.error("[standin-gateway]", error);
        if (!res.headersSent) sendJson(res, 500, { detail: String(error?.message ?? error) }, cors);
        else res.destroy();
      }
    }
  }

  /** Ends every open channel stream. */
  function endStreams() {
    for (const stream of gw.channelStreams) stream.end();
  }

  return { gw, handle, endStreams };
}

function pairs(raw) {
  const out = [];
  for (let i = 0; i < raw.length; i += 2) out.push([raw[i], raw[i + 1]]);
  return out;
}
