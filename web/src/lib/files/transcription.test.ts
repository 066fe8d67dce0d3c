import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayAuthError, GatewayNotConfiguredError } from "../gateway/errors";
import { readDaemonConfig, updateDaemonConfig } from "../settings/daemonConfig";
import { GW_JWT_KEY } from "../settings/keys";
import { storeSessionToken } from "../settings/sessionToken";
import { appendTranscript, transcribeAudio, transcriptionLanguage } from "./transcription";

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  localStorage.clear();
  updateDaemonConfig({ gatewayUrl: "https://gw.example/" });
  storeSessionToken("jwt-1");
  fetchMock.mockReset();
  fetchMock.mockImplementation(async () => new Response(JSON.stringify({ text: "  hello there \n" })));
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

const audio = (type = "audio/ogg") => new Blob([new Uint8Array([1, 2, 3])], { type });

describe("transcriptionLanguage", () => {
  it.each<[string, string | null]>([
    ["en-US", "en"],
    ["pt-BR", "pt"],
    ["fil-PH", "fil"],
    ["DE", "de"],
    ["zh-Hant-TW", "zh"],
    ["en_US.UTF-8", "en"],
    ["", null],
    ["c", null],
    ["C", null],
    ["C.UTF-8", null],
    ["POSIX", null],
  ])("%j gives %j", (tag, expected) => {
    expect(transcriptionLanguage(tag)).toBe(expected);
  });
});

describe("transcribeAudio", () => {
  it("posts the audio with its type, the token and the language, and answers the trimmed text", async () => {
    expect(await transcribeAudio(audio(), "fil-PH")).toBe("hello there");
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("https://gw.example/v1/voice/transcribe?language=fil");
    expect(init?.method).toBe("POST");
    expect(init?.headers).toEqual({ Authorization: "Bearer jwt-1", "Content-Type": "audio/ogg" });
    expect(init?.body).toBeInstanceOf(Blob);
  });

  it.each(["", "c"])("sends no language for the tag %j and audio/webm for untyped audio", async (tag) => {
    await transcribeAudio(audio(""), tag);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("https://gw.example/v1/voice/transcribe");
    expect((init?.headers as Record<string, string>)["Content-Type"]).toBe("audio/webm");
  });

  it("answers an empty text when the answer has none", async () => {
    fetchMock.mockResolvedValue(new Response("{}"));
    expect(await transcribeAudio(audio(), "en")).toBe("");
  });

  it("raises the not-configured error without a gateway address", async () => {
    updateDaemonConfig({ gatewayUrl: "" });
    await expect(transcribeAudio(audio(), "en")).rejects.toBeInstanceOf(GatewayNotConfiguredError);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("raises 'Not logged in to gateway' without any token", async () => {
    localStorage.clear();
    updateDaemonConfig({ gatewayUrl: "https://gw.example" });
    const error = await transcribeAudio(audio(), "en").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(GatewayAuthError);
    expect((error as Error).message).toBe("Not logged in to gateway");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([401, 403])("clears the session on %i", async (status) => {
    fetchMock.mockResolvedValue(new Response("{}", { status }));
    const error = await transcribeAudio(audio(), "en").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(GatewayAuthError);
    expect((error as Error).message).toBe("Gateway session expired — please log in again");
    expect(localStorage.getItem(GW_JWT_KEY)).toBeNull();
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
  });

  it.each<[string, () => Response, string]>([
    [
      "the gateway's detail",
      () => new Response(JSON.stringify({ detail: "Audio too long" }), { status: 413 }),
      "Audio too long",
    ],
    ["a status fallback", () => new Response("<html>", { status: 500 }), "Transcription failed (500)"],
  ])("fails with %s", async (_name, answer, message) => {
    fetchMock.mockResolvedValue(answer());
    await expect(transcribeAudio(audio(), "en")).rejects.toThrow(message);
    expect(localStorage.getItem(GW_JWT_KEY)).toBe("jwt-1");
  });
});

describe("appendTranscript", () => {
  it.each<[string, string, string]>([
    ["hello", "world", "hello world"],
    ["hello ", "world", "hello world"],
    ["hello\n", "world", "hello\nworld"],
    ["", "world", "world"],
    ["hello", "", "hello"],
    ["", "", ""],
  ])("%j + %j gives %j", (text, piece, expected) => {
    expect(appendTranscript(text, piece)).toBe(expected);
  });
});
