// The Context Memories tab against the stand-in gateway: the persona text, the agent's notes, the learning
// notes with their categories, search and deletion, and each section's own failure.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LearningNote } from "../../lib/api/types";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { ContextMemoriesTab } from "./ContextMemoriesTab";

const standin = withStandinGateway();
afterEach(() => vi.restoreAllMocks());

const section = (id: string) => screen.getByTestId(id);
const noteCards = () => screen.queryAllByTestId("learning-note");
const noteCard = (text: string) => noteCards().find((c) => c.textContent!.includes(text))!;
const chips = () =>
  within(screen.getByTestId("category-chips"))
    .getAllByRole("button")
    .map((b) => b.textContent);
const noteRequests = async () =>
  (await standin().requests("/v1/memory/learning-notes")).filter((r) => r.method === "GET").map((r) => r.path);

async function showTab(notes = 10) {
  const view = render(<ContextMemoriesTab />);
  await waitFor(() => expect(noteCards()).toHaveLength(notes));
  return view;
}

describe("the persona and the agent's notes", () => {
  it("shows the persona cut to 600 characters, and the last five of the agent's notes until all are asked for", async () => {
    await showTab();
    const soul = within(section("soul-section")).getByTestId("soul");
    expect(soul).toHaveTextContent(/^◈ SOUL\.md# ZIDEVE AGENT SOUL/);
    const text = soul.querySelector(".font-mono")!;
    expect(Array.from(text.textContent!)).toHaveLength(601);
    fireEvent.click(within(soul).getByRole("button", { name: "Show more" }));
    expect(text.textContent).toMatch(/for anything deeper\.\n$/);

    const notes = section("agent-notes-section");
    expect(notes).toHaveTextContent("Agent Notes— written by the agent with the `memory` tool7");
    const shown = () =>
      within(notes)
        .getAllByTestId("agent-note")
        .map((n) => n.textContent);
    expect(shown()).toHaveLength(5);
    expect(shown()[4]).toMatch(/^note.*Weekly scans run on Mondays\.$/);
    expect(shown()[0]).toMatch(/Office is near Rua Augusta/);
    fireEvent.click(within(notes).getByRole("button", { name: "Show all 7 notes ▼" }));
    expect(shown()).toHaveLength(7);
    expect(shown()[0]).toMatch(/Prefers metric units\./);
    fireEvent.click(within(notes).getByRole("button", { name: "Show less ▲" }));
    expect(shown()).toHaveLength(5);
  });

  it("says when there is no persona and no note, and shows each section's failure on its own", async () => {
    await standin().control("state/soul", null, "PUT");
    await standin().control("state/agentNotes", [], "PUT");
    const view = await showTab();
    expect(section("soul-section")).toHaveTextContent("SOUL.md not found.");
    expect(section("agent-notes-section")).toHaveTextContent(/`memory` toolNo agent notes yet\.$/);
    view.unmount();

    await standin().fault({ path: "/v1/memory/soul", status: 500, detail: "soul store offline" });
    await standin().fault({ path: "/v1/memory/agent-notes", delayMs: 300 });
    render(<ContextMemoriesTab />);
    expect(section("agent-notes-section")).toHaveTextContent("Loading…");
    await waitFor(() => expect(section("soul-section")).toHaveTextContent("⚠ soul store offline"));
    await waitFor(() => expect(noteCards()).toHaveLength(10));
    await waitFor(() => expect(section("agent-notes-section")).not.toHaveTextContent("Loading…"));
  });
});

describe("learning notes", () => {
  it("counts the loaded notes per category and reloads with the chosen one", async () => {
    await showTab();
    expect(section("learning-section")).toHaveTextContent("10 notes");
    expect(chips()).toEqual(["all 10", "fact 3", "pattern 2", "preference 2", "skill candidate 2", "correction 1"]);
    fireEvent.click(screen.getByRole("button", { name: "fact 3" }));
    await waitFor(() => expect(noteCards()).toHaveLength(3));
    expect(chips()).toEqual(["all 3", "fact 3", "pattern 0", "preference 0", "skill candidate 0", "correction 0"]);
    expect((await noteRequests()).at(-1)).toBe("/v1/memory/learning-notes?limit=200&category=fact");
    expect(screen.getByRole("button", { name: "fact 3" })).toHaveAttribute("aria-pressed", "true");
  });

  it("draws a note's category, importance, tags and time, and cuts long notes", async () => {
    await showTab();
    const lisbon = noteCard("The user lives in Lisbon.");
    expect(within(lisbon).getByTestId("importance")).toHaveTextContent(/^★★★☆☆$/);
    expect(within(lisbon).getByTestId("importance")).toHaveAttribute("title", "importance 3/5");
    expect(lisbon).toHaveTextContent(/^fact★★★☆☆location/);
    const long = noteCard("Summaries of long documents");
    expect(within(long).getByRole("button", { name: "Show more" })).toBeInTheDocument();
    expect(long).toHaveTextContent("…");
  });

  it("searches with the field's text, shows the loading line, and clears", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/learning-notes", delayMs: 300 });
    fireEvent.change(screen.getByPlaceholderText("Search notes…"), { target: { value: "rsync" } });
    fireEvent.submit(screen.getByPlaceholderText("Search notes…").closest("form")!);
    expect(screen.getByTestId("notes-loading")).toHaveTextContent(/^⠋ Loading…$/);
    expect(within(section("learning-section")).getByRole("button", { name: "Search" })).toBeDisabled();
    await waitFor(() => expect(noteCards()).toHaveLength(1));
    expect((await noteRequests()).at(-1)).toBe("/v1/memory/learning-notes?limit=200&q=rsync");

    fireEvent.click(within(section("learning-section")).getByRole("button", { name: "Clear search" }));
    await waitFor(() => expect(noteCards()).toHaveLength(10));
    expect(screen.getByPlaceholderText("Search notes…")).toHaveValue("");

    fireEvent.change(screen.getByPlaceholderText("Search notes…"), { target: { value: "zebra" } });
    fireEvent.submit(screen.getByPlaceholderText("Search notes…").closest("form")!);
    await waitFor(() =>
      expect(screen.getByTestId("notes-empty")).toHaveTextContent(
        "◎No learning notes yet.Saved automatically after each conversation or via the `reflect` tool.",
      ),
    );
  });

  it("keeps the newest choice when an earlier load answers late, and Refresh reloads the choice", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/learning-notes", delayMs: 600 });
    fireEvent.click(screen.getByRole("button", { name: "fact 3" }));
    await waitFor(async () => expect(await noteRequests()).toHaveLength(2));
    fireEvent.click(screen.getByRole("button", { name: /^correction/ }));
    await waitFor(() => expect(noteCards()).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 700));
    expect(noteCards()).toHaveLength(1);
    expect(noteCards()[0]).toHaveTextContent("never °F");

    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(async () =>
      expect((await noteRequests()).at(-1)).toBe("/v1/memory/learning-notes?limit=200&category=correction"),
    );
  });

  it("shows a failed first load in place with Reload, and no count of notes it never got", async () => {
    await standin().fault({ path: "/v1/memory/learning-notes", status: 502, detail: "vector index down" });
    render(<ContextMemoriesTab />);
    await waitFor(() => expect(section("learning-section")).toHaveTextContent("⚠ vector index down"));
    expect(section("learning-section")).not.toHaveTextContent("0 notes");
    expect(screen.queryByTestId("category-chips")).not.toBeInTheDocument();
    expect(screen.queryByTestId("notes-empty")).not.toBeInTheDocument();
    fireEvent.click(within(section("learning-section")).getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(section("learning-section")).toHaveTextContent("10 notes"));
  });

  it("keeps the notes it has under a failed refresh", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/learning-notes", status: 502, detail: "vector index down" });
    fireEvent.click(within(section("learning-section")).getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(section("learning-section")).toHaveTextContent("⚠ vector index down"));
    expect(section("learning-section")).toHaveTextContent("10 notes");
    expect(noteCard("The user lives in Lisbon.")).toBeInTheDocument();
  });

  it.each([
    ["persona", "/v1/memory/soul", "soul-section"],
    ["agent notes", "/v1/memory/agent-notes", "agent-notes-section"],
  ])("a failed %s load shows its failure with Reload, which loads it", async (_name, path, id) => {
    await standin().fault({ path, status: 500, detail: "store offline" });
    render(<ContextMemoriesTab />);
    await waitFor(() => expect(section(id)).toHaveTextContent("⚠ store offline"));
    fireEvent.click(within(section(id)).getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(section(id)).not.toHaveTextContent("⚠"));
    expect(section(id)).not.toHaveTextContent("Loading");
  });
});

describe("deleting a learning note", () => {
  it("asks in place; Cancel keeps it, Confirm deletes it at the gateway and from the list", async () => {
    await showTab();
    const lisbon = () => noteCard("The user lives in Lisbon.");
    fireEvent.click(within(lisbon()).getByRole("button", { name: "Delete note" }));
    fireEvent.click(within(lisbon()).getByRole("button", { name: "Cancel" }));
    expect(within(lisbon()).getByRole("button", { name: "Delete note" })).toBeInTheDocument();

    fireEvent.click(within(lisbon()).getByRole("button", { name: "Delete note" }));
    fireEvent.click(within(lisbon()).getByRole("button", { name: "Confirm" }));
    await waitFor(() => expect(noteCards()).toHaveLength(9));
    expect(noteCard("The user lives in Lisbon.")).toBeUndefined();
    expect(chips()[1]).toBe("fact 2");
    const stored = await standin().state<LearningNote[]>("learningNotes");
    expect(stored.map((n) => n.note_id)).not.toContain("ln-0002");
    expect(await standin().lastRequest("/v1/memory/learning-notes/")).toMatchObject({
      method: "DELETE",
      path: "/v1/memory/learning-notes/ln-0002",
    });
  });

  it("a failed deletion is only logged and leaves the note and its confirmation in place", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await showTab();
    await standin().fault({
      method: "DELETE",
      pathPrefix: "/v1/memory/learning-notes/",
      status: 500,
      detail: "locked",
    });
    const note = () => noteCard("The user lives in Lisbon.");
    fireEvent.click(within(note()).getByRole("button", { name: "Delete note" }));
    fireEvent.click(within(note()).getByRole("button", { name: "Confirm" }));
    await waitFor(() => expect(logged).toHaveBeenCalledWith("delete note failed:", expect.any(Error)));
    await waitFor(() => expect(within(note()).getByRole("button", { name: "Confirm" })).toBeEnabled());
    expect(noteCards()).toHaveLength(10);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect((await standin().state<LearningNote[]>("learningNotes")).map((n) => n.note_id)).toContain("ln-0002");
  });
});
