// The Skills and My Skills tabs against the stand-in gateway and daemon: listing, search, the tag filter,
// installs of each package kind with their failures, the dialog, and the skill library.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  click,
  openMarketTab,
  renderMarket,
  rowOf,
  rowTitles,
  typeSearch,
  withMarketStandins,
} from "../market.testkit";

const standins = withMarketStandins();

const skillCatalog = (items: Record<string, unknown>[]) =>
  standins().gateway.control("faults", {
    path: "/v1/catalog/skills",
    status: 200,
    contentType: "application/json",
    body: JSON.stringify({ items }),
  });

async function openSkills() {
  await renderMarket();
  await openMarketTab("Skills");
  await waitFor(() => expect(rowTitles()).toHaveLength(5));
}

describe("Skills tab", () => {
  it("lists skills by display name with the installed count over the whole catalog", async () => {
    await openSkills();
    expect(rowTitles()).toEqual(["CSV Analyst", "Git Helper", "Meeting Notes", "PDF Summarizer", "Rename Screenshots"]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("5 skills · 1 installed");
    expect(
      within(rowOf("Git Helper")).getByRole("button", { name: "Installed — Git Helper is in your library" }),
    ).toBeDisabled();
    typeSearch("  CSV  ");
    expect(rowTitles()).toEqual(["CSV Analyst"]);
    expect(screen.getByTestId("tab-count")).toHaveTextContent("1 skill · 1 installed");
    typeSearch("nothing like it");
    expect(screen.getByText("No skills match your search.")).toBeInTheDocument();
  });

  it("filters by tag over the searched skills; a tag the search drops goes back to all", async () => {
    await openSkills();
    const filter = screen.getByLabelText("Filter by category");
    expect([...filter.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "All categories",
      "Code (1)",
      "Data analysis (1)",
      "Documents (1)",
      "Files (1)",
      "Productivity (2)",
      "Summaries (1)",
      "Writing (1)",
    ]);
    fireEvent.change(filter, { target: { value: "productivity" } });
    expect(rowTitles()).toEqual(["Meeting Notes", "Rename Screenshots"]);
    typeSearch("csv");
    expect(screen.queryByLabelText("Filter by category")).not.toBeInTheDocument();
    expect(rowTitles()).toEqual(["CSV Analyst"]);
  });

  it("counts only non-blank tags, but searches every tag; a null author and an odd rating break nothing", async () => {
    await skillCatalog([
      { id: "1", name: "a", display_name: "Alpha", type: "skill", tags: ["", " ", "web-search"], author: null },
      { id: "2", name: "b", display_name: "Beta", type: "skill", tags: ["notes"], rating: 11 },
      { id: "3", name: "c", display_name: "Gamma", type: "skill", tags: [" "], author: "Ann" },
    ]);
    await renderMarket();
    await openMarketTab("Skills");
    await waitFor(() => expect(rowTitles()).toHaveLength(3));
    const options = [...screen.getByLabelText("Filter by category").querySelectorAll("option")].map(
      (o) => o.textContent,
    );
    expect(options).toEqual(["All categories", "Notes (1)", "Web search (1)"]);
    typeSearch("ann");
    expect(rowTitles()).toEqual(["Gamma"]);
    await click(rowOf("Gamma"));
    expect(screen.getByRole("dialog", { name: "Gamma" })).toHaveTextContent("by Ann");
  });

  it("installs a single-file skill with its text and the gateway token; it reads installed at once and joins the library", async () => {
    const { daemon, token } = standins();
    await openSkills();
    await click(within(rowOf("Meeting Notes")).getByRole("button", { name: "Install Meeting Notes" }));
    await waitFor(() =>
      expect(
        within(rowOf("Meeting Notes")).getByRole("button", { name: "Installed — Meeting Notes is in your library" }),
      ).toBeInTheDocument(),
    );
    expect(screen.getByTestId("tab-count")).toHaveTextContent("2 installed");
    const [install] = await daemon.installs();
    expect(install).toMatchObject({
      type: "skill",
      name: "meeting-notes",
      package_format: "single",
      gateway_jwt: token,
    });
    expect(install.content).toContain("name: meeting-notes");
    expect(install).not.toHaveProperty("download_url");

    await openMarketTab("My Skills");
    await waitFor(() => expect(screen.getByText("meeting-notes")).toBeInTheDocument());
  });

  it("installs a bundle by its address; the daemon downloads it", async () => {
    const { daemon, gateway } = standins();
    await openSkills();
    await click(within(rowOf("CSV Analyst")).getByRole("button", { name: "Install CSV Analyst" }));
    await waitFor(async () => expect(await daemon.installs()).toHaveLength(1));
    const [install] = await daemon.installs();
    expect(install).toMatchObject({ package_format: "bundle", download_url: `${gateway.url}/__packages/csv-analyst` });
    expect(install).not.toHaveProperty("content");
  });

  it.each([
    [{ status: 500, detail: "Workspace is read-only" }, "Install failed: Workspace is read-only"],
    [{ status: 500 }, "Install failed: Install failed: HTTP 500"],
  ])("reports a refused install (%j) and leaves the skill not installed", async (fault, message) => {
    const { daemon, alerts } = standins();
    await openSkills();
    await daemon.fault({ method: "POST", path: "/workspace/install", ...fault });
    await click(within(rowOf("PDF Summarizer")).getByRole("button", { name: "Install PDF Summarizer" }));
    await waitFor(() => expect(alerts()).toEqual([message]));
    expect(within(rowOf("PDF Summarizer")).getByRole("button", { name: "Install PDF Summarizer" })).toBeEnabled();
  });

  it("never reaches the daemon for a skill without a download address or whose download fails", async () => {
    const { daemon, gateway, alerts } = standins();
    await skillCatalog([{ id: "1", name: "lost", display_name: "Lost", type: "skill", tags: [] }]);
    await renderMarket();
    await openMarketTab("Skills");
    await waitFor(() => expect(rowTitles()).toEqual(["Lost"]));
    await click(within(rowOf("Lost")).getByRole("button", { name: "Install Lost" }));
    expect(alerts()).toEqual(["This item has no download URL configured."]);

    await openMarketTab("MCPs");
    await gateway.control("faults", { path: "/__packages/pdf-summarizer", status: 404, detail: "gone" });
    await openMarketTab("Skills");
    await waitFor(() => expect(rowTitles()).toHaveLength(5));
    await click(within(rowOf("PDF Summarizer")).getByRole("button", { name: "Install PDF Summarizer" }));
    await waitFor(() => expect(alerts()).toContain("Install failed: Failed to fetch content: HTTP 404"));
    expect(await daemon.installs()).toEqual([]);
  });

  it("opens a dialog that installs too, and closes on Escape and on the backdrop", async () => {
    await openSkills();
    await click(rowOf("Git Helper"));
    const dialog = screen.getByRole("dialog", { name: "Git Helper" });
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveTextContent("In your library");
    expect(dialog).toHaveTextContent("In your skill library ✓");
    expect(dialog).toHaveTextContent("Synced to all of your agents.");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await click(rowOf("PDF Summarizer"));
    const pdf = screen.getByRole("dialog", { name: "PDF Summarizer" });
    expect(pdf).toHaveTextContent("What to expect when you install PDF Summarizer");
    expect(pdf).toHaveTextContent("Adds to your skill library — your agents pick it up on their next run.");
    await click(within(pdf).getByRole("button", { name: "Install PDF Summarizer →" }));
    await waitFor(() => expect(pdf).toHaveTextContent("In your skill library ✓"));
    await click(pdf.parentElement!);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});

describe("My Skills tab", () => {
  it("lists the library in manifest order with version, size and date; the search is not trimmed", async () => {
    await renderMarket();
    await openMarketTab("My Skills");
    await waitFor(() => expect(screen.getByText("pdf-summarizer")).toBeInTheDocument());
    expect(screen.getByRole("tab", { name: "My Skills(2)" })).toBeInTheDocument();
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      expect.stringMatching(
        /^PSpdf-summarizerSummarises PDF documents into key points\.v1\.0\.02\.0 KB · \d{4}-\d\d-\d\d$/,
      ),
      expect.stringMatching(/^RSrename-screenshotsRenames screenshots by date\.v0\.1\.0512 B · \d{4}-\d\d-\d\d$/),
    ]);
    typeSearch("rename");
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    typeSearch(" rename");
    expect(screen.getByText("No skills match your search.")).toBeInTheDocument();
  });

  it("shows its own error box, and an empty library", async () => {
    const { gateway } = standins();
    await gateway.control("faults", { path: "/v1/skills/manifest", status: 503, detail: "Library offline" });
    await renderMarket();
    await openMarketTab("My Skills");
    await waitFor(() => expect(screen.getByText("Could not load your skills")).toBeInTheDocument());
    expect(screen.getByRole("alert")).toHaveTextContent("Library offline");

    await gateway.control("faults", {
      path: "/v1/skills/manifest",
      status: 200,
      contentType: "application/json",
      body: "{}",
    });
    await openMarketTab("Skills");
    await openMarketTab("My Skills");
    await waitFor(() =>
      expect(screen.getByText("No skills yet — skills your agents create are synced here.")).toBeInTheDocument(),
    );
  });
});

describe("two installs at once", () => {
  it("keeps a busy marker per skill: the first to finish clears only its own", async () => {
    const { gateway } = standins();
    await openSkills();
    // Slow enough that the other install ends first even on a busy machine.
    await gateway.fault({ path: "/__packages/pdf-summarizer", delayMs: 3000, status: 404, detail: "slow and gone" });
    await click(within(rowOf("PDF Summarizer")).getByRole("button", { name: "Install PDF Summarizer" }));
    await click(within(rowOf("Meeting Notes")).getByRole("button", { name: "Install Meeting Notes" }));
    await waitFor(() =>
      expect(
        within(rowOf("Meeting Notes")).getByRole("button", { name: "Installed — Meeting Notes is in your library" }),
      ).toBeInTheDocument(),
    );
    expect(within(rowOf("PDF Summarizer")).getByRole("button", { name: "Install PDF Summarizer" })).toHaveTextContent(
      "…",
    );
    await waitFor(() => expect(standins().alerts()).toEqual(["Install failed: Failed to fetch content: HTTP 404"]));
    expect(within(rowOf("PDF Summarizer")).getByRole("button", { name: "Install PDF Summarizer" })).toBeEnabled();
  });
});
