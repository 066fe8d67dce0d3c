import { vi } from "vitest";

// The platform's speech recognition, media recorder and microphone, driven by the test. jsdom has none
// of them; a test installs the ones the case needs.

export class FakeRecognition {
  static all: FakeRecognition[] = [];
  static latest = () => FakeRecognition.all[FakeRecognition.all.length - 1];
  lang = "";
  continuous = false;
  interimResults = false;
  maxAlternatives = 0;
  onresult: ((event: unknown) => void) | null = null;
  onerror: ((event: { error: string }) => void) | null = null;
  onend: (() => void) | null = null;
  started = false;
  stops = 0;

  constructor() {
    FakeRecognition.all.push(this);
  }
  start() {
    this.started = true;
  }
  stop() {
    this.stops += 1;
  }

  /** A result event: the results from `index` on, each [transcript, final]. */
  hear(results: [string, boolean][], index = 0) {
    const list = results.map(([transcript, isFinal]) => Object.assign([{ transcript }], { isFinal }));
    this.onresult?.({ resultIndex: index, results: [...Array<unknown>(index).fill(null), ...list] });
  }
  fail(code: string) {
    this.onerror?.({ error: code });
  }
  end() {
    this.onend?.();
  }
}

export class FakeRecorder {
  static all: FakeRecorder[] = [];
  static supported: string[] = ["audio/webm;codecs=opus", "audio/webm"];
  static isTypeSupported = (type: string) => FakeRecorder.supported.includes(type);
  static latest = () => FakeRecorder.all[FakeRecorder.all.length - 1];
  state: "inactive" | "recording" = "inactive";
  mimeType: string;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: (() => void) | null = null;
  /** What the recorder delivers when it stops. */
  recorded = "";

  constructor(
    readonly stream: FakeStream,
    options?: { mimeType?: string },
  ) {
    this.mimeType = options?.mimeType ?? "";
    FakeRecorder.all.push(this);
  }
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    this.ondataavailable?.({ data: new Blob([this.recorded]) });
    this.onstop?.();
  }
}

export interface FakeStream {
  tracks: { stop: ReturnType<typeof vi.fn> }[];
  getTracks(): { stop(): void }[];
}

/**
 * The microphone: each request waits for the test's answer, as the platform's permission prompt does.
 * `grant` answers the oldest open request with a stream, `deny` refuses it with the platform's error.
 */
export function installMicrophone() {
  const pending: { resolve(stream: FakeStream): void; reject(error: unknown): void }[] = [];
  const streams: FakeStream[] = [];
  const getUserMedia = vi.fn(
    () =>
      new Promise<FakeStream>((resolve, reject) => {
        pending.push({ resolve, reject });
      }),
  );
  Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia }, configurable: true });
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  return {
    getUserMedia,
    streams,
    grant() {
      const tracks = [{ stop: vi.fn() }];
      const stream: FakeStream = { tracks, getTracks: () => tracks };
      streams.push(stream);
      pending.shift()!.resolve(stream);
      return stream;
    },
    deny(message = "The request is not allowed by the user agent or the platform in the current context.") {
      pending.shift()!.reject(new DOMException(message, "NotAllowedError"));
    },
  };
}

export function installRecognition() {
  vi.stubGlobal("SpeechRecognition", FakeRecognition);
}

export function resetSpeechPlatform() {
  FakeRecognition.all = [];
  FakeRecorder.all = [];
  FakeRecorder.supported = ["audio/webm;codecs=opus", "audio/webm"];
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, "mediaDevices");
}
