// The Files page against the stand-in gateway: the list and its two views, sizes and lifetimes, downloads
// through the shell's opener, confirmed deletions, and every failure shown in the banner (a failed load with
// Reload in place of the list).
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NOT_LOGGED_IN_MESSAGE, SESSION_EXPIRED_MESSAGE, unreachableMessage } from "../../lib/gateway/errors";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { FilesPage } from "./FilesPage";
import {
  EMPTY_HINT,
  EMPTY_TITLE,
  LIFETIME_NOTE,
  LOADING_TEXT,
  deleteFailed,
  deleteLabel,
  downloadFailed,
} from "./texts";

const gw = withStandinGateway();
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const DAY = 86_400_000;
const iso = (offset: number) => new Date(Date.now() + offset).toISOString();
const record = (filename: string, patch: Record<string, unknown> = {}) => ({
  file_id: crypto.randomUUID(),
  filename,
  content_type: "text/plain",
  size: 2048,
  created_by: "user",
  created_at: iso(-DAY),
  expires_at: iso(29 * DAY),
  ...patch,
});

const okJson = (body: unknown) => ({ status: 200, body: JSON.stringify(body), contentType: "application/json" });

/** Stands in for the shell's bridge: `open_external` succeeds (collecting the links) or is refused. */
function installOpener(refusal: string | null = null) {
  const opened: string[] = [];
  vi.stubGlobal("__ZUDODURE__", {
    invoke: vi.fn(async (cmd: string, args: { url: string }) => {
      if (cmd !== "open_external") throw new Error(`unexpected ${cmd}`);
      if (refusal !== null) throw refusal;
      opened.push(args.url);
      return null;
    }),
  });
  return opened;
}

async function showPage() {
  render(<FilesPage />);
  await waitFor(() => expect(screen.queryByText(LOADING_TEXT)).not.toBeInTheDocument());
}

const rows = () => screen.queryAllByTestId("file-row");
const row = (filename: string) => rows().find((r) => r.textContent?.startsWith(filename))!;
const count = () => screen.getByTestId("files-count").textContent;
/** The banner's message, without the buttons beside it. */
const banner = () => screen.queryByRole("alert")?.firstChild?.textContent;

describe("the list", () => {
  it("shows the demo files with size, origin, age and the expiry warning, in the gateway's order", async () => {
    render(<FilesPage />);
    expect(count()).toBe("…");
    expect(screen.getByText(LOADING_TEXT)).toBeInTheDocument();
    await waitFor(() => expect(rows()).toHaveLength(7));
    expect(count()).toBe("7 items");
    expect(row("weekly-report.md")).toHaveTextContent("57 B·Shared by an agent·1d ago");
    expect(row("team-photo.jpg")).toHaveTextContent("340 KB·You uploaded·5h ago");
    expect(row("screenshots.zip")).toHaveTextContent("2.4 MB·Shared by an agent·12d ago");
    expect(row("contract-draft.pdf")).toHaveTextContent("· Expires in 5d");
    expect(row("screenshots.zip")).not.toHaveTextContent("Expires");
    expect(screen.getByText(LIFETIME_NOTE)).toBeInTheDocument();
  });

  it("groups by type in category order with counts, and switches back", async () => {
    await gw().control(
      "state/files",
      [record("a.zip"), record("notes.md"), record("b.tgz"), record("pic", { content_type: "image/png" })],
      "PUT",
    );
    await showPage();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "By type" }));
    const groups = screen.getAllByTestId("file-group");
    expect(groups.map((g) => within(g).getByRole("heading").textContent)).toEqual([
      "Documents (1)",
      "Images (1)",
      "Archives (2)",
    ]);
    expect(
      within(groups[2])
        .getAllByTestId("file-row")
        .map((r) => r.textContent?.split("2.0 KB")[0]),
    ).toEqual(["a.zip", "b.tgz"]);
    await user.click(screen.getByRole("button", { name: "All" }));
    expect(screen.queryAllByTestId("file-group")).toHaveLength(0);
    expect(rows().map((r) => r.textContent?.split("2.0 KB")[0])).toEqual(["a.zip", "notes.md", "b.tgz", "pic"]);
  });

  it("says so when there are no files, and counts one item without an s", async () => {
    await gw().control("state/files", [], "PUT");
    await showPage();
    expect(count()).toBe("0 items");
    expect(screen.getByText(EMPTY_TITLE)).toBeInTheDocument();
    expect(screen.getByText(EMPTY_HINT)).toBeInTheDocument();
    expect(screen.queryByText(LIFETIME_NOTE)).not.toBeInTheDocument();

    await gw().control("state/files", [record("only.txt")], "PUT");
    render(<FilesPage />);
    await waitFor(() => expect(screen.getAllByTestId("files-count").at(-1)).toHaveTextContent("1 item"));
    expect(screen.getAllByTestId("files-count").at(-1)!.textContent).toBe("1 item");
  });

  it("marks an expired file and will not download it", async () => {
    await gw().control("state/files", [record("old.txt", { expires_at: iso(-3_600_000) })], "PUT");
    await showPage();
    expect(row("old.txt")).toHaveTextContent("· Expired");
    expect(within(row("old.txt")).getByRole("button", { name: "Download" })).toBeDisabled();
  });

  it("draws a malformed list without failing, dropping records it could not act on", async () => {
    const files = [
      { ...record("ok.txt"), size: "big", created_by: { who: "x" } },
      { filename: "no-id.txt" },
      "not a record",
      { ...record(""), filename: { name: "object" }, content_type: 7, created_at: null, expires_at: "soon" },
    ];
    await gw().fault({ method: "GET", path: "/v1/files", ...okJson({ files }) });
    await showPage();
    expect(rows()).toHaveLength(2);
    expect(row("ok.txt")).toHaveTextContent("ok.txt0 B·You uploaded·");
    expect(count()).toBe("2 items");
  });

  it.each([
    ["the service's detail", { status: 500, detail: "File store is down" }, () => "File store is down"],
    ["an expired session", { status: 401, detail: "expired" }, () => SESSION_EXPIRED_MESSAGE],
    ["an unreachable gateway", { refuse: true }, () => unreachableMessage(gw().url)],
  ])("shows %s in the banner with Reload, never an empty list", async (_case, fault, text) => {
    await gw().fault({ method: "GET", path: "/v1/files", ...fault });
    await showPage();
    expect(banner()).toBe(`⚠ ${text()}`);
    expect(count()).toBe("");
    expect(screen.queryByText(EMPTY_TITLE)).not.toBeInTheDocument();
    expect(within(screen.getByRole("alert")).getByRole("button", { name: "Reload" })).toBeInTheDocument();
  });

  it("Reload after a failed load brings the list", async () => {
    await gw().fault({ method: "GET", path: "/v1/files", refuse: true });
    await showPage();
    await userEvent.setup().click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(rows()).toHaveLength(7));
    expect(count()).toBe("7 items");
    expect(banner()).toBeUndefined();
  });

  it("Reload once the session is gone fails again, still without a list", async () => {
    await gw().fault({ method: "GET", path: "/v1/files", status: 401 });
    await showPage();
    await userEvent.setup().click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(banner()).toBe(`⚠ ${NOT_LOGGED_IN_MESSAGE}`));
    expect(screen.queryByText(EMPTY_TITLE)).not.toBeInTheDocument();
    expect(count()).toBe("");
  });

  it("drops a list that arrives after the page was left", async () => {
    const stale = { files: [record("stale.txt")] };
    await gw().fault({
      method: "GET",
      path: "/v1/files",
      status: 200,
      body: JSON.stringify(stale),
      contentType: "application/json",
      delayMs: 300,
    });
    const first = render(<FilesPage />);
    first.unmount();
    await showPage();
    await act(() => new Promise((r) => setTimeout(r, 400)));
    expect(screen.queryByText("stale.txt")).not.toBeInTheDocument();
    expect(rows()).toHaveLength(7);
  });
});

describe("downloading", () => {
  it("opens the gateway's link in the system browser, showing Opening… meanwhile", async () => {
    const opened = installOpener();
    await showPage();
    await gw().fault({ method: "GET", pathPrefix: "/v1/files/", delayMs: 300 });
    await userEvent.setup().click(within(row("weekly-report.md")).getByRole("button", { name: "Download" }));
    expect(within(row("weekly-report.md")).getByRole("button", { name: "Opening…" })).toBeDisabled();
    await waitFor(() =>
      expect(within(row("weekly-report.md")).getByRole("button", { name: "Download" })).toBeEnabled(),
    );
    expect(opened).toHaveLength(1);
    expect(await (await fetch(opened[0])).text()).toContain("# Weekly report");
    expect(banner()).toBeUndefined();
  });

  it.each([
    ["the gateway refuses the link", null, { status: 404, detail: "File not found" }, "File not found"],
    ["the system will not open the link", "only http(s) URLs may be opened", null, "only http(s) URLs may be opened"],
  ])("names the file and the reason when %s", async (_case, refusal, fault, reason) => {
    const opened = installOpener(refusal);
    await showPage();
    if (fault) await gw().fault({ method: "GET", pathPrefix: "/v1/files/", ...fault });
    await userEvent.setup().click(within(row("team-photo.jpg")).getByRole("button", { name: "Download" }));
    await waitFor(() => expect(banner()).toBe(`⚠ ${downloadFailed("team-photo.jpg", reason)}`));
    expect(opened).toEqual([]);
    expect(within(row("team-photo.jpg")).getByRole("button", { name: "Download" })).toBeEnabled();
  });
});

describe("deleting", () => {
  const storedNames = async () =>
    (await gw().control<{ filename: string }[]>("state/files", undefined, "GET")).map((f) => f.filename);

  it("asks on the row, moves the question to another row, and cancels without sending", async () => {
    await showPage();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: deleteLabel("weekly-report.md") }));
    expect(within(row("weekly-report.md")).getByRole("button", { name: "Confirm" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: deleteLabel("team-photo.jpg") }));
    expect(within(row("weekly-report.md")).queryByRole("button", { name: "Confirm" })).not.toBeInTheDocument();
    await user.click(within(row("team-photo.jpg")).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("button", { name: "Confirm" })).not.toBeInTheDocument();
    expect((await gw().requests("/v1/files/")).filter((r) => r.method === "DELETE")).toEqual([]);
  });

  it("deletes on Confirm, showing Deleting… meanwhile, and drops the row", async () => {
    await showPage();
    const user = userEvent.setup();
    await gw().fault({ method: "DELETE", pathPrefix: "/v1/files/", delayMs: 300 });
    await user.click(screen.getByRole("button", { name: deleteLabel("q3-budget.xlsx") }));
    await user.click(within(row("q3-budget.xlsx")).getByRole("button", { name: "Confirm" }));
    expect(within(row("q3-budget.xlsx")).getByRole("button", { name: "Deleting…" })).toBeDisabled();
    expect(within(row("q3-budget.xlsx")).getByRole("button", { name: "Cancel" })).toBeDisabled();
    await waitFor(() => expect(rows()).toHaveLength(6));
    expect(count()).toBe("6 items");
    expect(await storedNames()).not.toContain("q3-budget.xlsx");
  });

  it("keeps the file and names it in the banner when the deletion fails", async () => {
    await showPage();
    await gw().fault({ method: "DELETE", pathPrefix: "/v1/files/", status: 500, detail: "Disk is read-only" });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: deleteLabel("screenshots.zip") }));
    await user.click(within(row("screenshots.zip")).getByRole("button", { name: "Confirm" }));
    await waitFor(() => expect(banner()).toBe(`⚠ ${deleteFailed("screenshots.zip", "Disk is read-only")}`));
    expect(rows()).toHaveLength(7);
    expect(within(row("screenshots.zip")).getByRole("button", { name: "Confirm" })).toBeEnabled();
    expect(await storedNames()).toContain("screenshots.zip");
  });
});
