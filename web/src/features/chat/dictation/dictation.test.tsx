import { act, fireEvent, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeConnection, registerConnection, renderInScope, resetChatStores, setRuntime } from "../chat.testkit";
import { Composer, PLACEHOLDER_DICTATING, PLACEHOLDER_READY } from "../composer/Composer";
import { RECORDING_FAILED, TRANSCRIPTION_FAILED } from "./cloudEngine";
import { DICTATE_TIP, STOP_DICTATION_TIP } from "./MicButton";
import {
  FakeRecognition,
  FakeRecorder,
  installMicrophone,
  installRecognition,
  resetSpeechPlatform,
} from "./speechPlatform.testkit";
import { NOT_SUPPORTED, START_FAILED, useDictation } from "./useDictation";
import type { DictationEngine, DictationOptions } from "./engines";

vi.mock("../../../lib/telemetry/telemetry", () => ({ track: vi.fn() }));
vi.mock("../../../lib/files/transcription", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../lib/files/transcription")>()),
  transcribeAudio: vi.fn(),
}));
import { track } from "../../../lib/telemetry/telemetry";
import { transcribeAudio } from "../../../lib/files/transcription";

const area = () => screen.getByRole("textbox") as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(area(), { target: { value: text } });
const mic = () => screen.getByRole("button", { name: "Voice input" });
const settle = () => act(async () => {});

function setup() {
  const conn = fakeConnection();
  registerConnection(conn);
  setRuntime({ status: "connected" });
  const view = renderInScope(<Composer />);
  return { conn, ...view };
}

beforeEach(() => {
  resetChatStores();
  vi.mocked(track).mockClear();
  vi.mocked(transcribeAudio).mockReset();
});
afterEach(() => {
  resetSpeechPlatform();
  vi.useRealTimers();
});

describe("dictation with the platform's speech recognition", () => {
  beforeEach(installRecognition);

  it("extends the text with provisional words, then the final ones, each joined by one space", async () => {
    setup();
    type("Please  ");
    fireEvent.click(mic());
    await settle();
    const recognition = FakeRecognition.latest();
    expect([recognition.started, recognition.lang, recognition.continuous, recognition.interimResults]).toEqual([
      true,
      navigator.language,
      true,
      true,
    ]);
    expect(recognition.maxAlternatives).toBe(1);
    expect(track).toHaveBeenCalledWith("voice.dictation_started", { engine: "web-speech" });
    expect(area()).toHaveAttribute("placeholder", PLACEHOLDER_DICTATING);
    expect(mic()).toHaveAttribute("aria-pressed", "true");
    expect(mic()).toHaveAttribute("title", STOP_DICTATION_TIP);

    act(() => recognition.hear([["book a", false]]));
    expect(area().value).toBe("Please book a");
    act(() => recognition.hear([["book a table", false]]));
    expect(area().value).toBe("Please book a table");
    act(() => recognition.hear([[" book a table ", true]]));
    expect(area().value).toBe("Please book a table");
    act(() =>
      recognition.hear(
        [
          ["for two", true],
          ["at eight", true],
          ["tonight", false],
        ],
        1,
      ),
    );
    expect(area().value).toBe("Please book a table for two at eight tonight");
  });

  it("an empty text gives the dictated words alone", async () => {
    setup();
    type("   ");
    fireEvent.click(mic());
    await settle();
    act(() => FakeRecognition.latest().hear([["hello", true]]));
    expect(area().value).toBe("hello");
  });

  it("stops on a second click and is idle again once the recogniser ends", async () => {
    setup();
    fireEvent.click(mic());
    await settle();
    fireEvent.click(mic());
    expect(FakeRecognition.latest().stops).toBe(1);
    act(() => FakeRecognition.latest().end());
    expect(mic()).toHaveAttribute("aria-pressed", "false");
    expect(mic()).toHaveAttribute("title", DICTATE_TIP);
    expect(area()).toHaveAttribute("placeholder", PLACEHOLDER_READY);
  });

  it.each([
    ["not-allowed", "Microphone permission denied"],
    ["service-not-allowed", "Microphone permission denied"],
    ["no-speech", "Didn't catch that — no speech detected"],
    ["audio-capture", "No microphone found"],
    ["network", "Network error during speech recognition"],
    ["language-not-supported", "Speech recognition error: language-not-supported"],
    ["aborted", null],
  ])("the error %s reads %j on the button until the next start", async (code, message) => {
    setup();
    fireEvent.click(mic());
    await settle();
    act(() => {
      FakeRecognition.latest().fail(code);
      FakeRecognition.latest().end();
    });
    expect(mic()).toHaveAttribute("title", message ?? DICTATE_TIP);
    expect(mic().classList.contains("text-danger")).toBe(message !== null);
    fireEvent.click(mic());
    await settle();
    expect(mic()).toHaveAttribute("title", STOP_DICTATION_TIP);
  });

  it("Send stops it, and what it still hears does not bring the sent text back", async () => {
    const { conn } = setup();
    fireEvent.click(mic());
    await settle();
    const recognition = FakeRecognition.latest();
    act(() => recognition.hear([["send the report", true]]));
    fireEvent.keyDown(area(), { key: "Enter" });
    expect(conn.sendMessage).toHaveBeenCalledWith("send the report", []);
    expect(recognition.stops).toBe(1);
    act(() => {
      recognition.hear([["to Alex", false]]);
      recognition.hear([["to Alex", true]]);
      recognition.fail("network");
      recognition.end();
    });
    expect(area().value).toBe("");
    expect(mic()).toHaveAttribute("title", DICTATE_TIP);
  });

  it("fits the text area to dictated text once it is drawn", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame"] });
    setup();
    Object.defineProperty(area(), "scrollHeight", { value: 300, configurable: true });
    fireEvent.click(mic());
    await settle();
    act(() => FakeRecognition.latest().hear([["a long dictated paragraph", true]]));
    act(() => vi.advanceTimersToNextFrame());
    expect(area().style.height).toBe("120px");
  });

  it("is not offered while the agent answers", () => {
    setRuntime({ activeRunId: "run-1", lastTokenAt: Date.now() });
    setup();
    expect(screen.queryByRole("button", { name: "Voice input" })).toBeNull();
  });
});

describe("dictation by recording, transcribed by the gateway", () => {
  let microphone: ReturnType<typeof installMicrophone>;
  beforeEach(() => {
    microphone = installMicrophone();
  });

  it("records once the microphone is granted, ignoring a stop before, and transcribes the clip on stop", async () => {
    vi.mocked(transcribeAudio).mockResolvedValue("call the plumber");
    setup();
    type("Reminder:");
    fireEvent.click(mic());
    expect(microphone.getUserMedia).toHaveBeenCalledWith({ audio: true });
    expect(track).toHaveBeenCalledWith("voice.dictation_started", { engine: "groq-cloud" });
    // The permission prompt is open: a stop now is ignored.
    fireEvent.click(mic());
    expect(mic()).toHaveAttribute("aria-pressed", "true");
    const stream = await act(async () => microphone.grant());
    const recorder = FakeRecorder.latest();
    expect([recorder.state, recorder.mimeType]).toEqual(["recording", "audio/webm;codecs=opus"]);
    recorder.recorded = "sound";
    fireEvent.click(mic());
    await settle();
    const [clip, lang] = vi.mocked(transcribeAudio).mock.calls[0];
    expect([clip.type, clip.size, lang]).toEqual(["audio/webm;codecs=opus", 5, navigator.language]);
    expect(stream.tracks[0].stop).toHaveBeenCalled();
    expect(area().value).toBe("Reminder: call the plumber");
    expect(mic()).toHaveAttribute("aria-pressed", "false");
  });

  it("uses the recorder's default format when it supports none of the listed ones", async () => {
    FakeRecorder.supported = [];
    setup();
    fireEvent.click(mic());
    await act(async () => microphone.grant());
    expect(FakeRecorder.latest().mimeType).toBe("");
  });

  it("ends without a request when nothing was recorded", async () => {
    setup();
    fireEvent.click(mic());
    await act(async () => microphone.grant());
    fireEvent.click(mic());
    await settle();
    expect(transcribeAudio).not.toHaveBeenCalled();
    expect(mic()).toHaveAttribute("aria-pressed", "false");
  });

  it("shows the platform's refusal of the microphone", async () => {
    setup();
    fireEvent.click(mic());
    await act(async () => microphone.deny("Permission denied"));
    expect(mic()).toHaveAttribute("title", "Permission denied");
    expect(mic()).toHaveAttribute("aria-pressed", "false");
    expect(FakeRecorder.all).toHaveLength(0);
  });

  it.each([
    [new Error("Gateway session expired — please log in again"), "Gateway session expired — please log in again"],
    [new Error(""), TRANSCRIPTION_FAILED],
  ])("a failed transcription (%s) reads %j", async (failure, message) => {
    vi.mocked(transcribeAudio).mockRejectedValue(failure);
    setup();
    type("kept");
    fireEvent.click(mic());
    await act(async () => microphone.grant());
    FakeRecorder.latest().recorded = "sound";
    fireEvent.click(mic());
    await settle();
    expect(mic()).toHaveAttribute("title", message);
    expect(area().value).toBe("kept");
  });

  it("a recorder failure releases the microphone and says so", async () => {
    setup();
    fireEvent.click(mic());
    const stream = await act(async () => microphone.grant());
    act(() => FakeRecorder.latest().onerror!());
    expect(stream.tracks[0].stop).toHaveBeenCalled();
    expect(mic()).toHaveAttribute("title", RECORDING_FAILED);
    expect(mic()).toHaveAttribute("aria-pressed", "false");
  });

  it("a recorder that cannot be made releases the granted microphone and says why", async () => {
    vi.stubGlobal(
      "MediaRecorder",
      Object.assign(
        function () {
          throw new DOMException("The MediaRecorder is unsupported on this platform", "NotSupportedError");
        },
        { isTypeSupported: () => false },
      ),
    );
    setup();
    fireEvent.click(mic());
    const stream = await act(async () => microphone.grant());
    expect(stream.tracks[0].stop).toHaveBeenCalled();
    expect(mic()).toHaveAttribute("title", "The MediaRecorder is unsupported on this platform");
    expect(mic()).toHaveAttribute("aria-pressed", "false");
  });

  it("a composer that goes while the microphone is asked for leaves it off once granted", async () => {
    const { unmount } = setup();
    fireEvent.click(mic());
    unmount();
    const stream = await act(async () => microphone.grant());
    expect(FakeRecorder.latest().state).toBe("inactive");
    expect(stream.tracks[0].stop).toHaveBeenCalled();
    expect(transcribeAudio).not.toHaveBeenCalled();
  });

  it("Send while the microphone is asked for sends, and the recording never starts", async () => {
    const { conn } = setup();
    type("as typed");
    fireEvent.click(mic());
    fireEvent.keyDown(area(), { key: "Enter" });
    expect(conn.sendMessage).toHaveBeenCalledWith("as typed", []);
    const stream = await act(async () => microphone.grant());
    expect(FakeRecorder.latest().state).toBe("inactive");
    expect(stream.tracks[0].stop).toHaveBeenCalled();
    expect(area().value).toBe("");
  });
});

describe("useDictation", () => {
  it("without any engine offers nothing and says so when started", () => {
    const { result } = renderHook(() =>
      useDictation(
        () => "",
        () => {},
      ),
    );
    expect(result.current.supported).toBe(false);
    act(() => result.current.start());
    expect(result.current.error).toBe(NOT_SUPPORTED);
    expect(result.current.listening).toBe(false);
    expect(track).not.toHaveBeenCalled();
  });

  it.each([
    ["a thrown failure without a message", () => Promise.reject(new Error("")), START_FAILED],
    [
      "a synchronous throw",
      () => {
        throw new Error("Web Speech API not supported");
      },
      "Web Speech API not supported",
    ],
  ])("%s ends the start with its message", async (_name, start, message) => {
    const engine: DictationEngine = { id: "web-speech", isSupported: () => true, start };
    const { result } = renderHook(() =>
      useDictation(
        () => "",
        () => {},
        "de-DE",
        [engine],
      ),
    );
    act(() => result.current.start());
    await settle();
    expect(result.current.error).toBe(message);
    expect(result.current.listening).toBe(false);
  });

  it("stops a handle that arrives after its engine already ended", async () => {
    const handle = { stop: vi.fn() };
    let ready!: () => void;
    const engine: DictationEngine = {
      id: "groq-cloud",
      isSupported: () => true,
      start: (options) =>
        new Promise((resolve) => {
          ready = () => {
            options.onEnd();
            resolve(handle);
          };
        }),
    };
    const { result } = renderHook(() =>
      useDictation(
        () => "",
        () => {},
        "en-GB",
        [engine],
      ),
    );
    act(() => result.current.start());
    await act(async () => ready());
    expect(handle.stop).toHaveBeenCalled();
    expect(result.current.listening).toBe(false);
  });

  it("hands the engine the given language", () => {
    const start = vi.fn((_options: DictationOptions) => ({ stop() {} }));
    const engine: DictationEngine = { id: "web-speech", isSupported: () => true, start };
    const { result } = renderHook(() =>
      useDictation(
        () => "",
        () => {},
        "pt-BR",
        [engine],
      ),
    );
    act(() => result.current.start());
    expect(start.mock.calls[0][0]).toMatchObject({ lang: "pt-BR" });
  });
});
