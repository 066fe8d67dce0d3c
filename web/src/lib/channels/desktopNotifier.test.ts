import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChannelStream, type ChannelEvent } from "./channelStream";
import {
  askNotificationPermission,
  DesktopNotifier,
  notificationFor,
  notify,
  resetNotifierForTests,
} from "./desktopNotifier";
import { LOADED_MACHINE_WAIT } from "../testing/waits.testkit";

// The notifier's listener is caught as it subscribes to the page's stream, whose loop never runs here.
let listener: ((event: ChannelEvent) => void) | null = null;
const emit = (event: ChannelEvent) => listener?.(event);

class FakeNotification {
  static permission: NotificationPermission = "default";
  static shown: { title: string; body?: string }[] = [];
  static requestPermission = vi.fn(async () => FakeNotification.answer);
  static answer: NotificationPermission = "granted";
  constructor(title: string, options?: { body?: string }) {
    FakeNotification.shown.push({ title, body: options?.body });
  }
}

let focused: boolean;
let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  focused = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  FakeNotification.permission = "default";
  FakeNotification.shown = [];
  FakeNotification.answer = "granted";
  FakeNotification.requestPermission.mockClear();
  vi.stubGlobal("Notification", FakeNotification);
  invoke = vi.fn();
  listener = null;
  const subscribe = ChannelStream.subscribe.bind(ChannelStream);
  vi.spyOn(ChannelStream, "subscribe").mockImplementation((l) => {
    listener = l;
    const off = subscribe(l);
    return () => {
      listener = null;
      off();
    };
  });
});

afterEach(() => {
  resetNotifierForTests();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (globalThis as { __ZUDODURE__?: unknown }).__ZUDODURE__;
});

const inDesktop = (answers: Record<string, unknown>) => {
  invoke.mockImplementation(async (cmd: string) => answers[cmd] ?? null);
  (globalThis as { __ZUDODURE__?: unknown }).__ZUDODURE__ = { invoke };
};

describe("notificationFor", () => {
  it.each<[string, ChannelEvent, { title: string; body: string } | null]>([
    ["a message", { type: "channel_message", message: { body: "hello" } }, { title: "New message", body: "hello" }],
    [
      "a message without text",
      { type: "channel_message", message: { body: "" } },
      { title: "New message", body: "You have a new message" },
    ],
    [
      "a long message, cut without an ellipsis",
      { type: "channel_message", message: { body: "x".repeat(500) } },
      { title: "New message", body: "x".repeat(180) },
    ],
    ["a message event without a message", { type: "channel_message" }, null],
    ["a notice", { type: "notification", title: "Quota", body: "80 % used" }, { title: "Quota", body: "80 % used" }],
    ["a notice without a title or body", { type: "notification" }, { title: "Zideve", body: "" }],
    ["a run request", { type: "local_run_request", message: { body: "x" } }, null],
  ])("%s", (_case, event, expected) => {
    expect(notificationFor(event)).toEqual(expected);
  });
});

describe("DesktopNotifier", () => {
  it("notifies only while the window has no focus, and only while started", async () => {
    FakeNotification.permission = "granted";
    DesktopNotifier.start();
    DesktopNotifier.start();
    focused = true;
    emit({ type: "channel_message", message: { body: "seen" } });
    emit({ type: "notification", title: "seen too" });
    focused = false;
    emit({ type: "channel_message", message: { body: "away" } });
    await vi.waitFor(
      () => expect(FakeNotification.shown).toEqual([{ title: "New message", body: "away" }]),
      LOADED_MACHINE_WAIT,
    );
    DesktopNotifier.stop();
    emit({ type: "channel_message", message: { body: "stopped" } });
    await Promise.resolve();
    expect(FakeNotification.shown).toHaveLength(1);
  });

  it("in a plain browser asks once; a denial is not asked again", async () => {
    FakeNotification.answer = "denied";
    await notify("a", "1");
    await notify("b", "2");
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(1);
    expect(FakeNotification.shown).toEqual([]);
  });

  it("in a plain browser shows the first notification once permission is granted on asking", async () => {
    await askNotificationPermission();
    FakeNotification.permission = "granted";
    await notify("t", "b");
    expect(FakeNotification.shown).toEqual([{ title: "t", body: "b" }]);
  });

  it("inside the desktop shell sends through the shell when its service grants", async () => {
    inDesktop({ "plugin:notification|is_permission_granted": true });
    await notify("Title", "Body");
    expect(invoke).toHaveBeenCalledWith("plugin:notification|notify", { title: "Title", body: "Body" });
  });

  it("inside the desktop shell asks again at each notification until granted", async () => {
    inDesktop({
      "plugin:notification|is_permission_granted": false,
      "plugin:notification|request_permission": "denied",
    });
    await notify("a", "1");
    await notify("b", "2");
    const calls = invoke.mock.calls.map((c) => c[0]);
    expect(calls.filter((c) => c === "plugin:notification|request_permission")).toHaveLength(2);
    expect(calls).not.toContain("plugin:notification|notify");
  });

  it("swallows a failing shell", async () => {
    inDesktop({});
    invoke.mockRejectedValue(new Error("no bus"));
    await expect(notify("a", "b")).resolves.toBeUndefined();
    await expect(askNotificationPermission()).resolves.toBeUndefined();
  });
});
