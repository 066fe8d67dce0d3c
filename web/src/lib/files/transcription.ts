import { readErrorDetail } from "../auth/answers";
import {
  GatewayAuthError,
  GatewayNotConfiguredError,
  NOT_LOGGED_IN_MESSAGE,
  SESSION_EXPIRED_MESSAGE,
} from "../gateway/errors";
import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { chooseGatewayToken, clearSession, isCurrentSessionToken } from "../settings/sessionToken";

const DEFAULT_AUDIO_TYPE = "audio/webm";
const transcriptionFailedText = (status: number) => "Transcription failed (" + status + ")";

/** Locales that name no language: the platform's language reads "c" or "posix" under them. */
const NO_LANGUAGE = new Set(["c", "posix"]);

/**
 * The language the transcriber is told: the tag's primary subtag, lower-cased ("fil-PH" is Filipino,
 * "pt-BR" Portuguese, "en_US.UTF-8" English); none for an empty tag or the C and POSIX locales, so the
 * transcriber finds the language itself.
 */
export function transcriptionLanguage(tag: string): string | null {
  const primary = tag
    .split(/[-_.@]/)[0]
    .trim()
    .toLowerCase();
  return primary === "" || NO_LANGUAGE.has(primary) ? null : primary;
}

/** Sends recorded audio to the gateway's transcriber and answers the transcript, trimmed. */
export async function transcribeAudio(audio: Blob, languageTag: string): Promise<string> {
  const origin = stripTrailingSlash(readDaemonConfig().gatewayUrl ?? "");
  if (!origin) throw new GatewayNotConfiguredError();
  const token = chooseGatewayToken();
  if (!token) throw new GatewayAuthError(NOT_LOGGED_IN_MESSAGE);

  const language = transcriptionLanguage(languageTag);
  const query = language === null ? "" : "?language=" + encodeURIComponent(language);
  const response = await fetch(origin + "/v1/voice/transcribe" + query, {
    method: "POST",
    headers: { Authorization: "Bearer " + token, "Content-Type": audio.type || DEFAULT_AUDIO_TYPE },
    body: audio,
  });
  if (response.status === 401 || response.status === 403) {
    // A sign-in made while this request was under way keeps its session.
    if (isCurrentSessionToken(token)) clearSession();
    throw new GatewayAuthError(SESSION_EXPIRED_MESSAGE);
  }
  if (!response.ok) throw new Error((await readErrorDetail(response)) ?? transcriptionFailedText(response.status));
  const answer = (await response.json()) as { text?: unknown } | null;
  return typeof answer?.text === "string" ? answer.text.trim() : "";
}

/** Adds a dictated piece to the text so far: directly after white space, else after one blank. */
export function appendTranscript(text: string, piece: string): string {
  if (piece === "") return text;
  if (text === "") return piece;
  return /\s$/.test(text) ? text + piece : text + " " + piece;
}
