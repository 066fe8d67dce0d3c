import { afterEach, describe, expect, it, vi } from "vitest";
import { listenDragDrop, type DragDropEvent } from "./dragDrop";
import { errorText } from "../format/errorText";
import { pickFiles, readFileBytes } from "./files";

afterEach(() => vi.unstubAllGlobals());

function installBridge(invoke: (cmd: string, args?: object) => unknown, listen?: unknown) {
  const spy = vi.fn(async (cmd: string, args?: object) => invoke(cmd, args));
  vi.stubGlobal("__ZUDODURE__", { invoke: spy, listen });
  return spy;
}

describe("file dialog", () => {
  it.each([
    ["a list", ["/a.txt", "/b.md"], ["/a.txt", "/b.md"]],
    ["one path", "/one.pdf", ["/one.pdf"]],
    ["a cancel", null, []],
    ["entries that are not paths", ["/ok", 3, "", null], ["/ok"]],
  ])("answers the paths of %s", async (_case, answer, paths) => {
    const invoke = installBridge(() => answer);
    expect(await pickFiles("Pick")).toEqual(paths);
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|open", { multiple: true, title: "Pick" });
  });

  it("offers nothing outside the shell", async () => {
    expect(await pickFiles("Pick")).toEqual([]);
  });
});

describe("reading a file", () => {
  it("gives the bytes the shell answers", async () => {
    const invoke = installBridge(() => [1, 2, 255]);
    expect(Array.from(await readFileBytes("/x"))).toEqual([1, 2, 255]);
    expect(invoke).toHaveBeenCalledWith("plugin:fs|read_file", { path: "/x" });
  });

  it.each([
    ["the shell's error text", () => Promise.reject("file not found: /x"), "file not found: /x"],
    ["an unreadable answer", () => ({ not: "bytes" }), "unreadable file contents"],
  ])("rejects with %s", async (_case, answer, error) => {
    installBridge(answer);
    const failure = await readFileBytes("/x").then(
      () => "resolved",
      (e: unknown) => errorText(e),
    );
    expect(failure).toBe(error);
  });
});

describe("drag and drop", () => {
  it("hands on each kind with its paths and position, and unsubscribes every kind", async () => {
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    const unlisten = vi.fn();
    installBridge(
      () => null,
      vi.fn(async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
        handlers.set(event, handler);
        return unlisten;
      }),
    );
    const seen: DragDropEvent[] = [];
    const stop = await listenDragDrop((e) => seen.push(e));
    expect([...handlers.keys()]).toEqual([
      "drag-drop://enter",
      "drag-drop://over",
      "drag-drop://drop",
      "drag-drop://leave",
    ]);

    handlers.get("drag-drop://drop")!({
      event: "drag-drop://drop",
      payload: { paths: ["/a", 7], position: { x: 4, y: 5 } },
    });
    handlers.get("drag-drop://over")!({ event: "drag-drop://over", payload: { position: { x: "far" } } });
    expect(seen).toEqual([
      { kind: "drop", paths: ["/a"], position: { x: 4, y: 5 } },
      { kind: "over", paths: [], position: undefined },
    ]);
    stop();
    expect(unlisten).toHaveBeenCalledTimes(4);
  });

  it("undoes the kinds that subscribed when one fails", async () => {
    const unlisten = vi.fn();
    let calls = 0;
    installBridge(
      () => null,
      vi.fn(async () => {
        calls++;
        if (calls === 3) throw new Error("no events");
        return unlisten;
      }),
    );
    await expect(listenDragDrop(() => {})).rejects.toThrow("no events");
    expect(unlisten).toHaveBeenCalledTimes(3);
  });
});
