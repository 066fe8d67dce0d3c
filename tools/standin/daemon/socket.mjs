// One client's WebSocket: the handshake (`connect`, `auth`), chat requests that start scripted runs,
// cancels, and the user's answers to approvals, pairing requests and skill suggestions.
import { Run } from "./runs.mjs";
import { ANSWER, answerWith, pickScenario, scenarios } from "./scenarios.mjs";

const isText = (v) => typeof v === "string";
const isId = (v) => isText(v) && v !== "";

// Close code for a refused token: policy violation.
const CLOSE_UNAUTHORIZED = 1008;

/**
 * @param daemon { token, stepMs, queue, newId, logFrame(connection, text), onSuggestion(id, name),
 *                 onSuggestionAnswer(id, accepted), onPairingAnswer(id, approved), log(line) }
 */
export function serveConnection(ws, connectionId, daemon) {
  const conn = { id: connectionId, authenticated: false, runs: new Map(), answers: new Map() };

  const send = (event) => {
    if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(event));
  };
  const sendError = (code, message, fields = {}) => send({ type: "error", code, message, ...fields });

  function expect(key) {
    let resolve;
    const promise = new Promise((r) => {
      resolve = r;
    });
    conn.answers.set(key, resolve);
    return { promise, dispose: () => conn.answers.get(key) === resolve && conn.answers.delete(key) };
  }

  function answer(key, msg) {
    const resolve = conn.answers.get(key);
    if (!resolve) return;
    conn.answers.delete(key);
    resolve(msg);
  }

  function startRun(msg) {
    const { session_id: sessionId, run_id: runId, message } = msg;
    if (!isId(sessionId) || !isId(runId) || !isText(message)) {
      sendError(
        "bad_request",
        "chat_request needs session_id, run_id and message",
        isId(runId) ? { run_id: runId } : {},
      );
      return;
    }
    if (conn.runs.has(runId)) {
      sendError("bad_request", `run ${runId} is already running`, { run_id: runId });
      return;
    }
    const picked = pickScenario(message, runId, daemon.queue);
    const name = typeof picked === "string" ? picked : ANSWER;
    const script =
      typeof picked !== "string" ? answerWith(picked.text) : Object.hasOwn(scenarios, name) ? scenarios[name] : null;
    const run = new Run({
      sessionId,
      runId,
      message,
      stepMs: daemon.stepMs,
      send,
      expect,
      newId: daemon.newId,
      onSuggestion: daemon.onSuggestion,
    });
    conn.runs.set(runId, run);
    daemon.log(`run ${runId} in session ${sessionId}: scenario ${name}`);
    const unknown = async (r) => {
      r.emit("error", { code: "unknown_scenario", message: `No scenario named ${name}` });
      r.outputText = "";
    };
    run.drive(script ?? unknown).finally(() => conn.runs.delete(runId));
  }

  function handle(msg) {
    switch (msg.type) {
      case "chat_request":
        return startRun(msg);
      case "cancel": {
        const run = conn.runs.get(msg.run_id);
        if (run && run.sessionId === msg.session_id) run.cancel();
        return;
      }
      case "shell_approval_response":
      case "fs_approval_response":
        return answer(`approval:${msg.approval_id}`, msg);
      case "ext_pairing_response":
        if (isId(msg.pairing_id)) daemon.onPairingAnswer?.(msg.pairing_id, msg.approved === true);
        return answer(`pairing:${msg.pairing_id}`, msg);
      case "skill_suggestion_response":
        if (isId(msg.suggestion_id)) daemon.onSuggestionAnswer(msg.suggestion_id, msg.accepted === true);
        return;
      default:
        sendError("bad_request", `Unknown message type: ${String(msg.type)}`);
    }
  }

  function refuse() {
    sendError("unauthorized", "Invalid or missing token");
    ws.close(CLOSE_UNAUTHORIZED, "unauthorized");
  }

  ws.on("message", (data, isBinary) => {
    const text = isBinary ? Buffer.from(data).toString("utf8") : data.toString();
    daemon.logFrame(conn.id, text);
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      sendError("bad_request", "Frame is not valid JSON");
      return;
    }
    if (msg === null || typeof msg !== "object" || Array.isArray(msg)) {
      sendError("bad_request", "Frame is not a JSON object");
      return;
    }
    if (msg.type === "connect") {
      send({ type: "ack", message: "connected" });
    } else if (msg.type === "auth") {
      if (msg.token === daemon.token) {
        conn.authenticated = true;
        send({ type: "ack", message: "authenticated" });
      } else {
        refuse();
      }
    } else if (!conn.authenticated) {
      refuse();
    } else {
      handle(msg);
    }
  });

  ws.on("close", () => {
    for (const run of conn.runs.values()) run.cancel();
  });

  return conn;
}
