import { cloudEngine } from "./cloudEngine";
import { webSpeechEngine } from "./webSpeechEngine";

// Dictation turns speech into composer text on one of two engines: the platform's own speech recognition,
// which shows words as they are heard, or a recording that the gateway transcribes once the user stops.

export interface DictationOptions {
  /** Language tag of the speech. */
  lang: string;
  /** A provisional transcript, replaced by the next one or by the final words. */
  onInterim(text: string): void;
  /** A finished piece of transcript. */
  onFinal(text: string): void;
  onError(message: string): void;
  /** The session is over; called exactly once per session that started. */
  onEnd(): void;
}

export interface DictationHandle {
  stop(): void;
}

export interface DictationEngine {
  id: "web-speech" | "groq-cloud";
  isSupported(): boolean;
  /** Starts a session: the handle at once, or once the platform is ready (microphone permission). */
  start(options: DictationOptions): DictationHandle | Promise<DictationHandle>;
}

/** In order of preference: words as they are heard beat words after the stop. */
export const DICTATION_ENGINES: readonly DictationEngine[] = [webSpeechEngine, cloudEngine];
