// The Market's daemon refresh when answers overtake each other (no stand-in can order them on demand).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refreshMarketDaemonState } from "../../lib/daemon/daemonHttp";
import { serveMainAgent } from "../../lib/daemon/mainDaemon.testkit";
import type { MarketDaemonState } from "../../lib/daemon/records";
import { installRequestFor, MAX_PACKAGE_BYTES, NOT_A_WEB_ADDRESS, PACKAGE_TOO_LARGE } from "./installRequest";
import { readCatalogItems } from "../../lib/api/catalog";
import { installItem, refreshDaemon, startMarket, stopMarket } from "./marketController";
import { useMarketStore } from "./marketStore";

vi.mock("../../lib/daemon/daemonHttp", async (original) => ({
  ...(await original<typeof import("../../lib/daemon/daemonHttp")>()),
  refreshMarketDaemonState: vi.fn(),
  installIntoWorkspace: vi.fn(async () => {}),
}));
vi.mock("../../lib/api/catalog", async (original) => ({
  ...(await original<typeof import("../../lib/api/catalog")>()),
  catalogApi: { services: vi.fn(async () => []), installed: vi.fn(async () => []) },
}));
const refresh = vi.mocked(refreshMarketDaemonState);

const state = (mcp: string): MarketDaemonState => ({
  mcps: [{ name: mcp, enabled: true, connected: true }],
  roles: [],
  skills: new Set(),
});

/** A refresh whose answer the test releases. */
function heldRefresh() {
  let release!: (s: MarketDaemonState | null) => void;
  refresh.mockReturnValueOnce(new Promise((r) => (release = r)));
  return { done: refreshDaemon(), release };
}

beforeEach(() => {
  serveMainAgent({ url: "ws://127.0.0.1:41000/ws", token: "t" });
  refresh.mockReset();
  refresh.mockResolvedValue(null);
  startMarket();
});
afterEach(() => {
  stopMarket();
  vi.unstubAllGlobals();
});

describe("daemon refresh", () => {
  it("keeps the newer answer when an older refresh answers last", async () => {
    const older = heldRefresh();
    const newer = heldRefresh();
    newer.release(state("new"));
    await newer.done;
    older.release(state("old"));
    await older.done;
    expect(useMarketStore.getState().daemon.mcps.map((m) => m.name)).toEqual(["new"]);
  });

  it("keeps what it shows when a refresh fails, and changes nothing once the page went", async () => {
    const shown = heldRefresh();
    shown.release(state("shown"));
    await shown.done;
    const failed = heldRefresh();
    const late = heldRefresh();
    failed.release(null);
    await failed.done;
    expect(useMarketStore.getState().daemon.mcps.map((m) => m.name)).toEqual(["shown"]);
    stopMarket();
    late.release(state("late"));
    await late.done;
    expect(useMarketStore.getState().daemon.mcps).toEqual([]);
  });

  it("keeps a skill it installed when a refresh sent before the install answers last", async () => {
    const [skill] = readCatalogItems({
      items: [{ id: "1", name: "fresh", display_name: "Fresh", type: "skill", download_url: "https://x.test/s.md" }],
    });
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("# Skill")),
    );
    const before = heldRefresh();
    await installItem(skill);
    before.release(state("before"));
    await before.done;
    expect([...useMarketStore.getState().daemon.skills]).toEqual(["fresh"]);
  });
});

describe("single-file packages", () => {
  const [item] = readCatalogItems({ items: [{ id: "1", name: "big", display_name: "Big", type: "skill" }] });

  it("refuses a package that says it is larger than 10 MB before reading it", async () => {
    const text = vi.fn();
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => ({
        ok: true,
        headers: new Headers({ "Content-Length": String(MAX_PACKAGE_BYTES + 1) }),
        text,
      })),
    );
    await expect(installRequestFor(item, "http://x.test/big")).rejects.toThrow(PACKAGE_TOO_LARGE);
    expect(text).not.toHaveBeenCalled();
  });

  it("refuses one that turns out larger than 10 MB", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("x".repeat(MAX_PACKAGE_BYTES + 1))),
    );
    await expect(installRequestFor(item, "http://x.test/big")).rejects.toThrow(PACKAGE_TOO_LARGE);
  });

  it.each(["file:///etc/passwd", "data:text/plain,hi", "ftp://x.test/a", "javascript:alert(1)", "not an address"])(
    "fetches nothing from %s",
    async (address) => {
      const fetchMock = vi.fn(async () => new Response("content"));
      vi.stubGlobal("fetch", fetchMock);
      await expect(installRequestFor(item, address)).rejects.toThrow(NOT_A_WEB_ADDRESS);
      expect(fetchMock).not.toHaveBeenCalled();
    },
  );

  it("fetches a package from an https address", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("# Skill")),
    );
    await expect(installRequestFor(item, "HTTPS://x.test/skill.md")).resolves.toMatchObject({ content: "# Skill" });
  });
});
