import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { TELEMETRY_SESSION_KEY } from "../settings/keys";
import { chooseGatewayToken } from "../settings/sessionToken";

const SURFACE = "desktop";
export const MAX_HELD_EVENTS = 200;
const FLUSH_THRESHOLD = 20;
const MAX_BATCH_EVENTS = 50;
const FLUSH_INTERVAL_MS = 10_000;

export interface TelemetryEvent {
  action: string;
  ts: string;
  props?: Record<string, unknown>;
}

export interface TelemetryBatch {
  session_id: string;
  surface: string;
  app_version?: string;
  events: TelemetryEvent[];
}

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

function generateSessionId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") {
    return crypto.randomUUID().replace(/-/g, "").slice(0, 24);
  }
  let tail = "";
  for (let i = 0; i < 6; i++) tail += BASE36[Math.floor(Math.random() * 36)];
  return "s" + Date.now().toString(36) + tail;
}

/**
 * Usage events, held in memory and posted in batches to the main gateway. Nothing here may disturb the
 * user: every failure is swallowed, and events wait while nobody is signed in.
 */
export class TelemetryQueue {
  private events: TelemetryEvent[] = [];
  private sessionId: string | null = null;
  private appVersion = "";
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly onVisibilityChange = () => {
    if (document.visibilityState === "hidden") void this.flush();
  };
  private readonly onPageHide = () => void this.flush();

  /** The client session id: in memory, else session storage, else a new one (stored when possible). */
  getSessionId(): string {
    if (this.sessionId) return this.sessionId;
    let id: string | null;
    try {
      id = sessionStorage.getItem(TELEMETRY_SESSION_KEY);
    } catch {
      id = null;
    }
    if (!id) {
      id = generateSessionId();
      try {
        sessionStorage.setItem(TELEMETRY_SESSION_KEY, id);
      } catch {
        // The id then lives only in memory.
      }
    }
    this.sessionId = id;
    return id;
  }

  getAppVersion(): string {
    return this.appVersion;
  }

  /** Headers that tell the gateway which client calls, in this order; the version once it is known. */
  clientHeaders(): Record<string, string> {
    const headers: Record<string, string> = {
      "X-Zideve-Surface": SURFACE,
      "X-Zideve-Session-Id": this.getSessionId(),
    };
    if (this.appVersion) headers["X-Zideve-App-Version"] = this.appVersion;
    return headers;
  }

  heldEvents(): readonly TelemetryEvent[] {
    return this.events;
  }

  start(version: string): void {
    try {
      if (version) this.appVersion = version;
      this.getSessionId();
      if (this.timer === null) {
        this.timer = setInterval(() => void this.flush(), FLUSH_INTERVAL_MS);
        document.addEventListener("visibilitychange", this.onVisibilityChange);
        window.addEventListener("pagehide", this.onPageHide);
      }
      this.track("app.open");
    } catch {
      // Telemetry never gets in the way.
    }
  }

  track(action: string, props?: Record<string, unknown>): void {
    try {
      const event: TelemetryEvent = { action, ts: new Date().toISOString() };
      if (props !== undefined) event.props = props;
      if (this.events.length >= MAX_HELD_EVENTS) this.events.shift();
      this.events.push(event);
      if (this.events.length >= FLUSH_THRESHOLD) void this.flush();
    } catch {
      // ignored
    }
  }

  /** Sends one batch of at most 50 events. Without an origin or a token the events stay queued. */
  async flush(): Promise<void> {
    try {
      if (this.events.length === 0) return;
      const origin = stripTrailingSlash(readDaemonConfig().gatewayUrl ?? "");
      const token = chooseGatewayToken();
      if (!origin || !token) return;
      const events = this.events.splice(0, MAX_BATCH_EVENTS);
      const session_id = this.getSessionId();
      const batch: TelemetryBatch = this.appVersion
        ? { session_id, surface: SURFACE, app_version: this.appVersion, events }
        : { session_id, surface: SURFACE, events };
      await fetch(origin + "/v1/events", {
        method: "POST",
        headers: {
          "Content-Type": "application/json",
          Authorization: "Bearer " + token,
          ...this.clientHeaders(),
        },
        body: JSON.stringify(batch),
        keepalive: true,
      });
    } catch {
      // A lost batch is acceptable; a 401 here does not end the session either.
    }
  }

  /** Stops the timer and the page listeners; for tests that build their own queue. */
  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    document.removeEventListener("visibilitychange", this.onVisibilityChange);
    window.removeEventListener("pagehide", this.onPageHide);
  }
}

/** The one queue of the page. */
export const telemetry = new TelemetryQueue();

export function startTelemetry(version: string): void {
  telemetry.start(version);
}
export function track(action: string, props?: Record<string, unknown>): void {
  telemetry.track(action, props);
}
export function trackPageView(page: string): void {
  telemetry.track("page.view", { page });
}
export function clientHeaders(): Record<string, string> {
  return telemetry.clientHeaders();
}
