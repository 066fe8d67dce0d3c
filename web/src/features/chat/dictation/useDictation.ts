import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "../../../components/useLatest";
import { appendTranscript } from "../../../lib/files/transcription";
import { errorText } from "../../../lib/format/errorText";
import { track } from "../../../lib/telemetry/telemetry";
import { DICTATION_ENGINES, type DictationEngine, type DictationHandle } from "./engines";
import { DEFAULT_LANG } from "./webSpeechEngine";

export const NOT_SUPPORTED = "Voice input isn't supported in this browser";
export const START_FAILED = "Couldn't start voice input";

/**
 * One dictation session. A detached session still runs to its end, but what it recognises no longer
 * reaches the text: its composer has sent the text, or has gone.
 */
interface Session {
  handle: DictationHandle | null;
  ended: boolean;
  detached: boolean;
}

export interface Dictation {
  supported: boolean;
  listening: boolean;
  error: string | null;
  start(): void;
  stop(): void;
  toggle(): void;
  /** Ends the session and drops what it would still recognise (the text it extends was sent). */
  discard(): void;
}

function platformLanguage(): string {
  return (typeof navigator !== "undefined" && navigator.language) || DEFAULT_LANG;
}

/**
 * Dictation into a text: each session extends the text it found when it started (trailing white space
 * dropped), showing provisional words at the end and keeping the final ones.
 */
export function useDictation(
  getCurrentText: () => string,
  onText: (text: string) => void,
  lang?: string,
  engines: readonly DictationEngine[] = DICTATION_ENGINES,
): Dictation {
  const [supported] = useState(() => engines.some((engine) => engine.isSupported()));
  const [listening, setListening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const session = useRef<Session | null>(null);
  const base = useRef("");
  // The callers' functions as they are now, for a session that outlives the render that started it.
  const latest = useLatest({ getCurrentText, onText, lang });

  const end = useCallback((s: Session) => {
    if (s.ended) return;
    s.ended = true;
    if (session.current !== s) return;
    session.current = null;
    setListening(false);
  }, []);

  /** Lets the session run out on its own, deaf: a handle that arrives later is stopped at once. */
  const detach = useCallback(() => {
    const s = session.current;
    if (s === null) return;
    s.detached = true;
    s.handle?.stop();
    session.current = null;
    setListening(false);
  }, []);

  const start = useCallback(() => {
    if (session.current !== null) return;
    const engine = engines.find((e) => e.isSupported());
    if (!engine) {
      setError(NOT_SUPPORTED);
      return;
    }
    setError(null);
    track("voice.dictation_started", { engine: engine.id });
    base.current = latest.current.getCurrentText().replace(/\s+$/, "");
    const s: Session = { handle: null, ended: false, detached: false };
    session.current = s;
    setListening(true);

    const heard = (text: string) => {
      if (!s.detached) latest.current.onText(text);
    };
    let started: DictationHandle | Promise<DictationHandle>;
    try {
      started = engine.start({
        lang: latest.current.lang || platformLanguage(),
        onInterim: (t) => heard(appendTranscript(base.current, t)),
        onFinal: (t) => {
          if (s.detached) return;
          base.current = appendTranscript(base.current, t);
          heard(base.current);
        },
        onError: (message) => {
          if (!s.detached) setError(message);
        },
        onEnd: () => end(s),
      });
    } catch (failure) {
      started = Promise.reject(failure);
    }
    Promise.resolve(started).then(
      (handle) => {
        // Ended before it was ready, or sent or gone while the platform asked for the microphone.
        if (s.ended || s.detached) handle.stop();
        else s.handle = handle;
      },
      (failure) => {
        if (!s.detached) setError(errorText(failure, START_FAILED));
        end(s);
      },
    );
  }, [engines, end, latest]);

  // Without a handle (the engine still starting, the platform asking for the microphone) nothing stops.
  const stop = useCallback(() => session.current?.handle?.stop(), []);

  const toggle = useCallback(() => {
    if (session.current !== null) stop();
    else start();
  }, [start, stop]);

  useEffect(() => detach, [detach]);

  return { supported, listening, error, start, stop, toggle, discard: detach };
}
