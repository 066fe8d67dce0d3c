import { invokeBridge, isDesktop } from "../desktop/bridge";
import { ChannelStream, type ChannelEvent } from "./channelStream";

// Desktop notifications for new channel messages and gateway notices, shown only while the window does
// not have the focus. Inside the desktop shell the shell's notification service decides and shows them;
// in a plain browser the page's own notifications do. Every failure is silent.

const NEW_MESSAGE_TITLE = "New message";
const NEW_MESSAGE_FALLBACK = "You have a new message";
const NOTICE_FALLBACK_TITLE = "Zideve";
const NOTIFY_BODY_CHARS = 180;

/** Set once the plain browser's permission has been asked (it is asked at most once). */
let askedOnce = false;
let unsubscribe: (() => void) | null = null;

type PagePermission = "default" | "granted" | "denied";

function pageNotification(): typeof Notification | undefined {
  return typeof Notification === "undefined" ? undefined : Notification;
}

/** Whether the document has the input focus; true when that cannot be asked. */
function hasWindowFocus(): boolean {
  try {
    return typeof document.hasFocus === "function" ? document.hasFocus() : true;
  } catch {
    return true;
  }
}

/** The shell's answer whether notifications may be shown. */
async function desktopPermitted(): Promise<boolean> {
  const page = pageNotification()?.permission as PagePermission | undefined;
  if (page === undefined || page === "default") {
    return (await invokeBridge<boolean>("plugin:notification|is_permission_granted")) === true;
  }
  return page === "granted";
}

async function desktopRequest(): Promise<boolean> {
  return (await invokeBridge<string>("plugin:notification|request_permission")) === "granted";
}

/** Shows one desktop notification when permitted. */
export async function notify(title: string, body: string): Promise<void> {
  try {
    if (isDesktop()) {
      // Asked again at every notification until granted.
      const permitted = (await desktopPermitted()) || (await desktopRequest());
      if (permitted) await invokeBridge("plugin:notification|notify", { title, body });
      return;
    }
    const N = pageNotification();
    if (N === undefined) return;
    if (N.permission === "granted") {
      new N(title, { body });
      return;
    }
    if (N.permission !== "denied" && !askedOnce) {
      askedOnce = true;
      if ((await N.requestPermission()) === "granted") new N(title, { body });
    }
  } catch {
    // Notifications are a courtesy; nothing is reported.
  }
}

/** At start-up: asks for permission while it is undecided. */
export async function askNotificationPermission(): Promise<void> {
  try {
    if (isDesktop()) {
      if (!(await desktopPermitted())) await desktopRequest();
      return;
    }
    const N = pageNotification();
    if (N?.permission === "default") {
      askedOnce = true;
      await N.requestPermission();
    }
  } catch {
    // Silent, as every notification failure.
  }
}

const cut = (value: unknown): string => (typeof value === "string" ? value.slice(0, NOTIFY_BODY_CHARS) : "");

/** What an event notifies, or null. */
export function notificationFor(event: ChannelEvent): { title: string; body: string } | null {
  if (event.type === "channel_message") {
    const message = event.message;
    if (message === null || typeof message !== "object") return null;
    const body = cut((message as { body?: unknown }).body);
    return { title: NEW_MESSAGE_TITLE, body: body || NEW_MESSAGE_FALLBACK };
  }
  if (event.type === "notification") {
    const title = typeof event.title === "string" && event.title !== "" ? event.title : NOTICE_FALLBACK_TITLE;
    return { title, body: cut(event.body) };
  }
  return null;
}

function listener(event: ChannelEvent): void {
  const shown = notificationFor(event);
  if (shown === null || hasWindowFocus()) return;
  void notify(shown.title, shown.body);
}

export const DesktopNotifier = {
  start(): void {
    if (unsubscribe === null) unsubscribe = ChannelStream.subscribe(listener);
  },
  stop(): void {
    unsubscribe?.();
    unsubscribe = null;
  },
};

/** Forgets the asked-once flag and the subscription (tests). */
export function resetNotifierForTests(): void {
  DesktopNotifier.stop();
  askedOnce = false;
}
