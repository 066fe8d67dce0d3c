// Upload and download against the stand-in gateway, through its presigned addresses.
import { Blob as NodeBlob } from "node:buffer";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { headerOf, withStandinGateway } from "../gateway/standinGateway.testkit";
import { NO_DOWNLOAD_LINK_TEXT, downloadFile, uploadFile } from "./fileTransfer";

const opened = vi.hoisted(() => [] as string[]);
const opener = vi.hoisted(() => ({ refusal: null as string | null }));
vi.mock("../desktop/commands", () => ({
  openExternalOrThrow: async (url: string) => {
    if (opener.refusal !== null) throw opener.refusal;
    opened.push(url);
  },
}));

interface StoredFile {
  file_id: string;
  content_type: string;
  completed: boolean;
  uploaded_type: string | null;
  content: string | null;
}

const gw = withStandinGateway();
beforeEach(() => {
  opened.length = 0;
  opener.refusal = null;
});

const storedFile = async (id: string) =>
  (await gw().control<StoredFile[]>("state/files", undefined, "GET")).find((f) => f.file_id === id);

describe("uploadFile", () => {
  it("registers, puts the bytes and completes", async () => {
    const bytes = new TextEncoder().encode("hello file");
    const ref = await uploadFile({ name: "notes.txt", type: "text/plain", size: bytes.length, bytes });

    expect(ref).toEqual({ file_id: expect.any(String), filename: "notes.txt", content_type: "text/plain", size: 10 });
    expect(await storedFile(ref.file_id)).toMatchObject({
      completed: true,
      uploaded_type: "text/plain",
      content: "hello file",
    });
    const put = (await gw().requests("/__files/"))[0];
    expect(put.method).toBe("PUT");
    expect(headerOf(put, "authorization")).toBeUndefined();
    expect(headerOf(put, "x-zideve-surface")).toBeUndefined();
  });

  it("registers and puts a file without a type as application/octet-stream", async () => {
    const bytes = new Uint8Array([0, 1, 2]);
    // jsdom's Blob cannot feed Node's fetch; the web view's own Blob is what the app passes.
    const blob = new NodeBlob([bytes]) as unknown as Blob;
    const ref = await uploadFile({ name: "blob.bin", type: "", size: 3, bytes: blob });
    expect(ref.content_type).toBe("application/octet-stream");
    const register = (await gw().requests("/v1/files"))[0];
    expect(JSON.parse(register.body)).toEqual({
      filename: "blob.bin",
      content_type: "application/octet-stream",
      size: 3,
    });
    expect((await storedFile(ref.file_id))?.uploaded_type).toBe("application/octet-stream");
  });

  it("raises on a refused put and never completes", async () => {
    await gw().control("faults", { method: "PUT", pathPrefix: "/__files/", status: 403, detail: "Signature expired" });
    const bytes = new TextEncoder().encode("x");
    await expect(uploadFile({ name: "a.txt", type: "text/plain", size: 1, bytes })).rejects.toThrow(
      "upload failed (403)",
    );
    expect(await gw().requests("/v1/files/")).toEqual([]);
    const files = await gw().control<(StoredFile & { filename: string })[]>("state/files", undefined, "GET");
    expect(files.find((f) => f.filename === "a.txt")).toMatchObject({ completed: false });
  });
});

describe("downloadFile", () => {
  it("opens the gateway's download link, which serves the bytes", async () => {
    const bytes = new TextEncoder().encode("round trip");
    const { file_id } = await uploadFile({ name: "r.txt", type: "text/plain", size: bytes.length, bytes });
    await downloadFile(file_id);
    expect(opened).toHaveLength(1);
    expect(await (await fetch(opened[0])).text()).toBe("round trip");
  });

  it("lets the gateway's failure reach the caller", async () => {
    await expect(downloadFile("00000000-0000-0000-0000-000000000000")).rejects.toThrow("File not found");
    expect(opened).toEqual([]);
  });

  it("rejects with the system's refusal when the link cannot be opened", async () => {
    const bytes = new TextEncoder().encode("x");
    const { file_id } = await uploadFile({ name: "r.txt", type: "text/plain", size: 1, bytes });
    opener.refusal = "only http(s) URLs may be opened";
    await expect(downloadFile(file_id)).rejects.toBe("only http(s) URLs may be opened");
  });

  it.each([
    ["no link", {}],
    ["an empty link", { download_url: "" }],
    ["a link that is not text", { download_url: 42 }],
  ])("rejects an answer with %s instead of opening nothing", async (_case, answer) => {
    await gw().fault({
      method: "GET",
      pathPrefix: "/v1/files/",
      status: 200,
      body: JSON.stringify(answer),
      contentType: "application/json",
    });
    await expect(downloadFile("00000000-0000-0000-0000-000000000000")).rejects.toThrow(NO_DOWNLOAD_LINK_TEXT);
    expect(opened).toEqual([]);
  });
});
