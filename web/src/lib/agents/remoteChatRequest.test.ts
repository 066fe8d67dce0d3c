import { beforeEach, describe, expect, it } from "vitest";
import { updateDaemonConfig } from "../settings/daemonConfig";
import {
  chatRequestFailedText,
  remoteChatBody,
  remoteChatHeaders,
  remoteChatToken,
  remoteChatUrl,
} from "./remoteChatRequest";

const attachment = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 12 };

beforeEach(() => {
  localStorage.clear();
  updateDaemonConfig({ gatewayUrl: "https://gw.example/", gatewayJwt: "jwt-copy" });
});

describe("the remote chat request", () => {
  it.each([
    ["one trailing slash removed", "https://gw.example/", "https://gw.example/v1/agents/a-1/chat"],
    ["only one of two", "https://gw.example//", "https://gw.example//v1/agents/a-1/chat"],
    ["none to remove", "https://gw.example", "https://gw.example/v1/agents/a-1/chat"],
    ["an empty origin", "", "/v1/agents/a-1/chat"],
  ])("goes to the agent's chat address: %s", (_case, gatewayUrl, url) => {
    updateDaemonConfig({ gatewayUrl });
    expect(remoteChatUrl("a-1")).toBe(url);
  });

  it("sends the settings copy of the token unchecked, or an empty bearer", () => {
    expect(remoteChatHeaders()).toEqual({
      "content-type": "application/json",
      accept: "text/event-stream",
      Authorization: "Bearer jwt-copy",
    });
    updateDaemonConfig({ gatewayJwt: undefined });
    expect(remoteChatToken()).toBe("");
    expect(remoteChatHeaders().Authorization).toBe("Bearer ");
  });

  it.each<[string, () => void, string | null, object[] | undefined, Record<string, unknown>]>([
    [
      "every key, in order",
      () => {},
      "gpt-x",
      [{ ...attachment, extra: "dropped" }],
      {
        message: "look",
        session_id: "s-1",
        model_override: "gpt-x",
        gateway_jwt: "jwt-copy",
        gateway_url: "https://gw.example/",
        attachments: [attachment],
      },
    ],
    [
      "no model, no token, an empty attachment list",
      () => updateDaemonConfig({ gatewayJwt: undefined }),
      null,
      [],
      { message: "look", session_id: "s-1", gateway_url: "https://gw.example/" },
    ],
    [
      "no gateway and no attachments",
      () => updateDaemonConfig({ gatewayUrl: "", gatewayJwt: "" }),
      null,
      undefined,
      { message: "look", session_id: "s-1" },
    ],
  ])("writes the body with %s", (_case, settings, model, attachments, expected) => {
    settings();
    const text = remoteChatBody("look", "s-1", model, attachments as never);
    expect(text).toBe(JSON.stringify(expected));
  });

  it.each([
    ["the status alone without a body", 502, "", "chat request failed (502)"],
    ["the answer's text", 500, "upstream down", "chat request failed (500): upstream down"],
    ["at most 200 characters of it", 500, "é".repeat(250), `chat request failed (500): ${"é".repeat(200)}`],
  ])("reports a refused request with %s", (_case, status, body, line) => {
    expect(chatRequestFailedText(status, body)).toBe(line);
  });
});
