import { transcribeAudio } from "../../../lib/files/transcription";
import { errorText } from "../../../lib/format/errorText";
import type { DictationEngine, DictationOptions } from "./engines";

export const TRANSCRIPTION_FAILED = "Transcription failed";
export const RECORDING_FAILED = "Recording failed";
/** The first that the recorder supports is used; the recorder's own default otherwise. */
const RECORDING_FORMATS = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg"];
const FALLBACK_CLIP_TYPE = "audio/webm";

function recordingFormat(): string | undefined {
  return RECORDING_FORMATS.find((format) => MediaRecorder.isTypeSupported?.(format));
}

/** Records until stopped, then has the gateway transcribe the clip: no words before the stop. */
async function startRecording(options: DictationOptions) {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  const release = () => stream.getTracks().forEach((track) => track.stop());
  let recorder: MediaRecorder;
  const format = recordingFormat();
  try {
    recorder = format ? new MediaRecorder(stream, { mimeType: format }) : new MediaRecorder(stream);
  } catch (error) {
    // The microphone was granted: it must not stay open when no recorder can use it.
    release();
    throw error;
  }

  const chunks: Blob[] = [];
  let finished = false;
  const finish = async () => {
    if (finished) return;
    finished = true;
    release();
    const clip = new Blob(chunks, { type: recorder.mimeType || format || FALLBACK_CLIP_TYPE });
    if (clip.size > 0) {
      try {
        const text = await transcribeAudio(clip, options.lang);
        if (text !== "") options.onFinal(text);
      } catch (error) {
        options.onError(errorText(error, TRANSCRIPTION_FAILED));
      }
    }
    options.onEnd();
  };
  recorder.ondataavailable = (event) => {
    if (event.data && event.data.size > 0) chunks.push(event.data);
  };
  recorder.onstop = () => void finish();
  recorder.onerror = () => {
    if (finished) return;
    finished = true;
    release();
    options.onError(RECORDING_FAILED);
    options.onEnd();
  };
  try {
    recorder.start();
  } catch (error) {
    release();
    throw error;
  }
  return {
    stop() {
      if (recorder.state === "inactive") void finish();
      else recorder.stop();
    },
  };
}

export const cloudEngine: DictationEngine = {
  id: "groq-cloud",
  isSupported: () => typeof MediaRecorder !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function",
  start: startRecording,
};
