import type { DictationEngine, DictationOptions } from "./engines";

const WEB_SPEECH_UNSUPPORTED = "Web Speech API not supported";
export const DEFAULT_LANG = "en-US";

const ERROR_MESSAGES: Readonly<Record<string, string>> = {
  "not-allowed": "Microphone permission denied",
  "service-not-allowed": "Microphone permission denied",
  "no-speech": "Didn't catch that — no speech detected",
  "audio-capture": "No microphone found",
  network: "Network error during speech recognition",
};

/** The message for a recognition error code; none for "aborted", which is the user's own stop. */
function speechErrorMessage(code: string): string | null {
  if (code === "aborted") return null;
  return ERROR_MESSAGES[code] ?? `Speech recognition error: ${code}`;
}

// The parts of the platform's recogniser that dictation uses.
interface RecognitionResult {
  readonly isFinal: boolean;
  readonly length: number;
  readonly [index: number]: { transcript?: string } | undefined;
}
interface RecognitionResultEvent {
  readonly resultIndex: number;
  readonly results: { readonly length: number; readonly [index: number]: RecognitionResult };
}
interface Recognition {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  maxAlternatives: number;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  onerror: ((event: { error: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}
type RecognitionConstructor = new () => Recognition;

function recognitionConstructor(): RecognitionConstructor | undefined {
  const scope = window as unknown as Record<string, RecognitionConstructor | undefined>;
  return scope.SpeechRecognition ?? scope.webkitSpeechRecognition;
}

function deliverResults(event: RecognitionResultEvent, options: DictationOptions): void {
  let interim = "";
  for (let i = event.resultIndex; i < event.results.length; i++) {
    const result = event.results[i];
    const transcript = result[0]?.transcript ?? "";
    if (result.isFinal) {
      const final = transcript.trim();
      if (final !== "") options.onFinal(final);
    } else {
      interim += transcript;
    }
  }
  if (interim.trim() !== "") options.onInterim(interim.trim());
}

export const webSpeechEngine: DictationEngine = {
  id: "web-speech",
  isSupported: () => recognitionConstructor() !== undefined,
  start(options) {
    const Constructor = recognitionConstructor();
    if (!Constructor) throw new Error(WEB_SPEECH_UNSUPPORTED);
    const recognition = new Constructor();
    recognition.lang = options.lang || DEFAULT_LANG;
    recognition.continuous = true;
    recognition.interimResults = true;
    recognition.maxAlternatives = 1;
    recognition.onresult = (event) => deliverResults(event, options);
    recognition.onerror = (event) => {
      const message = speechErrorMessage(event.error);
      if (message !== null) options.onError(message);
    };
    recognition.onend = () => options.onEnd();
    recognition.start();
    let stopped = false;
    return {
      stop() {
        if (stopped) return;
        stopped = true;
        recognition.stop();
      },
    };
  },
};
