import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DAEMON_CONFIG_DEFAULTS,
  readDaemonConfig,
  updateDaemonConfig,
  writeDaemonConfig,
  writeSignedOutDaemonConfig,
} from "./daemonConfig";
import { DAEMON_CONFIG_KEY } from "./keys";

const stored = () => JSON.parse(localStorage.getItem(DAEMON_CONFIG_KEY)!);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("DaemonConfig defaults", () => {
  it("takes the gateway origins from the build options", () => {
    expect(DAEMON_CONFIG_DEFAULTS).toEqual({
      url: "ws://127.0.0.1:8765/ws",
      token: "wharf-gym-plank",
      model: "gpt-4.1-mini",
      gatewayUrl: __ZUDODURE_GATEWAY_URL__,
      mcpGatewayUrl: __ZUDODURE_MCP_GATEWAY_URL__,
    });
  });
});

describe("readDaemonConfig", () => {
  it.each([
    ["nothing stored", null, {}],
    ["text that is not JSON", "{not json", {}],
    ["a JSON array", "[1,2]", {}],
    ["JSON null", "null", {}],
    ["an empty token", '{"token":""}', { token: "" }],
    [
      "a stored gateway and extra fields",
      '{"gatewayUrl":"http://gw","configured":true}',
      { gatewayUrl: "http://gw", configured: true },
    ],
    ["a field of another type, unchecked", '{"model":7}', { model: 7 }],
  ])("overlays the defaults with %s", (_, text, overlay) => {
    if (text !== null) localStorage.setItem(DAEMON_CONFIG_KEY, text);
    expect(readDaemonConfig()).toEqual({ ...DAEMON_CONFIG_DEFAULTS, ...overlay });
  });

  it("gives the defaults when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage gone");
    });
    expect(readDaemonConfig()).toEqual(DAEMON_CONFIG_DEFAULTS);
  });
});

describe("writing DaemonConfig", () => {
  it("writes the whole record, so every default is stored after the first write", () => {
    updateDaemonConfig({ configured: true });
    expect(stored()).toEqual({ ...DAEMON_CONFIG_DEFAULTS, configured: true });
  });

  it("keeps other stored fields and leaves out a field set to absent", () => {
    writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayJwt: "jwt", gatewayJwtExpiry: "2030-01-01T00:00:00.000Z" });
    updateDaemonConfig({ url: "ws://127.0.0.1:9000/ws", gatewayJwt: undefined, gatewayJwtExpiry: undefined });
    const text = localStorage.getItem(DAEMON_CONFIG_KEY)!;
    expect(text).not.toContain("gatewayJwt");
    expect(JSON.parse(text)).toEqual({ ...DAEMON_CONFIG_DEFAULTS, url: "ws://127.0.0.1:9000/ws" });
  });

  it("lets a failed storage write reach the writer", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota exceeded");
    });
    expect(() => updateDaemonConfig({ configured: true })).toThrow("quota exceeded");
  });

  it("rewrites the record on the Settings sign-out, keeping the daemon url and the model", () => {
    updateDaemonConfig({
      url: "ws://127.0.0.1:9100/ws",
      model: "claude-sonnet",
      gatewayUrl: "http://elsewhere",
      configured: true,
      gatewayJwt: "jwt",
    });
    writeSignedOutDaemonConfig();
    expect(stored()).toEqual({ url: "ws://127.0.0.1:9100/ws", token: "", model: "claude-sonnet", configured: false });
    expect(readDaemonConfig()).toEqual({
      url: "ws://127.0.0.1:9100/ws",
      token: "",
      model: "claude-sonnet",
      configured: false,
      gatewayUrl: __ZUDODURE_GATEWAY_URL__,
      mcpGatewayUrl: __ZUDODURE_MCP_GATEWAY_URL__,
    });
  });

  it("the sign-out keeps the address the daemon has at that moment, not an older one", () => {
    updateDaemonConfig({ url: "ws://127.0.0.1:9100/ws", configured: true });
    const before = readDaemonConfig();
    updateDaemonConfig({ url: "ws://127.0.0.1:9200/ws", token: "restarted" });
    writeSignedOutDaemonConfig();
    expect(before.url).not.toBe(readDaemonConfig().url);
    expect(readDaemonConfig().url).toBe("ws://127.0.0.1:9200/ws");
  });
});
