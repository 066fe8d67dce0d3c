import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayClient } from "../gateway/client";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { NO_UPLOAD_TICKET_TEXT, gatewayFileId, uploadFile } from "./fileTransfer";

const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

describe("gatewayFileId", () => {
  beforeEach(() => {
    localStorage.clear();
    updateDaemonConfig({ gatewayUrl: "https://gw.example/" });
  });

  it.each<[string, string | null]>([
    [`https://gw.example/v1/files/${ID}/download`, ID],
    [`https://gw.example/v1/files/${ID.toUpperCase()}/download`, ID.toUpperCase()],
    [`https://gw.example/v1/files/${ID.slice(1)}/download`, null],
    [`https://gw.example/v1/files/${ID}x/download`, null],
    [`https://gw.example/v1/files/${ID.replace("a", "g")}/download`, null],
    [`https://gw.example/v1/files/${ID}/download?x=1`, null],
    [`https://gw.example/v1/files/${ID}/download/`, null],
    [`https://gw.example/v1/files/${ID}`, null],
    [`https://other.example/v1/files/${ID}/download`, null],
    [`https://gw.example.evil/v1/files/${ID}/download`, null],
  ])("%s", (url, expected) => {
    expect(gatewayFileId(url)).toBe(expected);
  });

  it("knows no gateway links while the gateway address is empty", () => {
    updateDaemonConfig({ gatewayUrl: "" });
    expect(gatewayFileId(`/v1/files/${ID}/download`)).toBeNull();
  });
});

describe("uploadFile with an answer it cannot use", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([{}, { file_id: "f" }, { file_id: 3, upload_url: "https://put.test" }, "ticket"])(
    "raises for the ticket %j and puts nothing",
    async (ticket) => {
      vi.spyOn(GatewayClient, "request").mockResolvedValue(ticket);
      const put = vi.spyOn(globalThis, "fetch");
      const file = { name: "a.txt", type: "text/plain", size: 1, bytes: new Uint8Array([1]) };
      await expect(uploadFile(file)).rejects.toThrow(NO_UPLOAD_TICKET_TEXT);
      expect(put).not.toHaveBeenCalled();
    },
  );
});
