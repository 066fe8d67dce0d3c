// The Quests page against the stand-in gateway: the streak and check-in, quest cards and objective rows,
// the objective dialog, claims (accepted, refused, failed), the referral card, and stale answers.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { QuestTrack } from "../../lib/api/types";
import { SESSION_EXPIRED_MESSAGE } from "../../lib/gateway/errors";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { utcToday } from "./questRecords";
import { QuestsPage } from "./QuestsPage";
import {
  CHECKED_IN_TODAY,
  KEEP_STREAK,
  LOADING_TEXT,
  NOT_READY,
  NO_QUESTS,
  START_STREAK,
  STATUS_LINES,
  referralFailed,
} from "./texts";

const gw = withStandinGateway();
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function showPage() {
  render(<QuestsPage />);
  await waitFor(() => expect(screen.queryByText(LOADING_TEXT)).not.toBeInTheDocument());
}

const track = () => gw().state<QuestTrack>("quests");
const putTrack = (value: QuestTrack) => gw().control("state/quests", value, "PUT");
const detailsButton = (title: string) => screen.getByRole("button", { name: `${title} — details` });
const objectiveRow = (title: string) => detailsButton(title).closest<HTMLElement>('[data-testid="objective-row"]')!;
const card = (title: string) => screen.getAllByTestId("quest-card").find((c) => c.textContent?.includes(title))!;
const errorLine = () => screen.queryAllByRole("alert").find((a) => !a.closest('[data-testid="referral-card"]'));
const requestsTo = async (method: string, path: string) =>
  (await gw().requests(path)).filter((r) => r.method === method && r.path === path);
const reply = (body: unknown) => ({ status: 200, body: JSON.stringify(body), contentType: "application/json" });

describe("the track", () => {
  it("shows the credits, the streak, numbered quest cards and each objective's state", async () => {
    render(<QuestsPage />);
    expect(screen.getByText(LOADING_TEXT)).toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByTestId("quest-card")).toHaveLength(3));
    expect(screen.getByTestId("quest-credits").textContent).toBe("300 credits earned · 100 waiting");
    expect(screen.getByTestId("streak").textContent).toBe("3 days");
    expect(screen.getByText(KEEP_STREAK)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check in" })).toBeEnabled();

    expect(card("Getting started")).toHaveTextContent("1Getting started2 of 3 done · 600 credits in total");
    expect(card("Power user")).toHaveTextContent(/^Power userFinish the quest above to unlock this one\./);
    expect(screen.getAllByTestId("quest-number").map((n) => n.textContent)).toEqual(["1", "", ""]);
    expect(card("Power user")).toHaveClass("opacity-70");
    expect(objectiveRow("Say hello")).toHaveTextContent("Collect");
    expect(objectiveRow("Schedule a task")).toHaveTextContent("Collected");
    expect(objectiveRow("Keep talking")).toHaveTextContent("2 of 5");
    expect(objectiveRow("Keep talking")).toHaveTextContent(/Locked$/);
    expect(objectiveRow("Learn a skill")).toHaveTextContent("Done — locked");
    expect(objectiveRow("Bring a friend")).toHaveTextContent("2,500$2.50Locked");
    // A progress line only when there is more than one step.
    expect(objectiveRow("Say hello")).not.toHaveTextContent("1 of 1");
    // One control per action, each named by what it shows: the title opens the details, the pill collects.
    expect(
      within(objectiveRow("Say hello"))
        .getAllByRole("button")
        .map((b) => [b.textContent, b.getAttribute("aria-label")]),
    ).toEqual([
      ["Say hello", "Say hello — details"],
      ["Collect", null],
    ]);
  });

  it.each([
    [0, "0 days", START_STREAK],
    [1, "1 day", KEEP_STREAK],
  ])("reads a streak of %d as %s", async (streak, text, hint) => {
    await putTrack({ ...(await track()), checkin_streak: streak, credits_available: 0 });
    await showPage();
    expect(screen.getByTestId("streak").textContent).toBe(text);
    expect(screen.getByText(hint)).toBeInTheDocument();
    expect(screen.getByTestId("quest-credits").textContent).toBe("300 credits earned");
  });

  it("checks in, shows Checked in after the reload, and will not check in twice", async () => {
    await showPage();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Check in" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Checked in" })).toBeDisabled());
    expect(screen.getByTestId("streak").textContent).toBe("4 days");
    expect(screen.getByText(CHECKED_IN_TODAY)).toBeInTheDocument();
    expect((await track()).last_checkin_on).toBe(utcToday());
    expect(await requestsTo("POST", "/v1/quests/checkin")).toHaveLength(1);
  });

  it.each([
    ["the service's detail", { status: 500, detail: "Check-ins are paused" }, "Check-ins are paused"],
    ["an expired session", { status: 401 }, SESSION_EXPIRED_MESSAGE],
  ])("shows %s when the check-in fails, and keeps the quests", async (_case, fault, text) => {
    await showPage();
    await gw().fault({ method: "POST", path: "/v1/quests/checkin", ...fault });
    await userEvent.setup().click(screen.getByRole("button", { name: "Check in" }));
    await waitFor(() => expect(errorLine()?.textContent).toBe(`⚠ ${text}`));
    expect(screen.getAllByTestId("quest-card")).toHaveLength(3);
    expect(screen.getByRole("button", { name: "Check in" })).toBeEnabled();
  });

  it("shows only the failure with Reload when the first load fails, never that no quests run; Reload loads", async () => {
    await gw().fault({ method: "GET", path: "/v1/quests", status: 500, detail: "Quest service is down" });
    await showPage();
    expect(errorLine()?.firstChild?.textContent).toBe("⚠ Quest service is down");
    expect(screen.queryByText(NO_QUESTS)).not.toBeInTheDocument();
    expect(screen.queryByTestId("referral-card")).not.toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(screen.getAllByTestId("quest-card")).toHaveLength(3));
    expect(errorLine()).toBeUndefined();
  });

  it("says no quests are running for a track without quests", async () => {
    await putTrack({ ...(await track()), quests: [] });
    await showPage();
    expect(screen.getByText(NO_QUESTS)).toBeInTheDocument();
    expect(errorLine()).toBeUndefined();
  });

  it("draws a malformed track without failing", async () => {
    const odd = {
      quests: [
        { key: "q", title: { text: "object" }, status: "open", reward_credits: "lots", objectives: "none" },
        {
          key: "r",
          title: "Real quest",
          status: "open",
          reward_credits: 5,
          objectives: [
            { key: "o", title: 42, description: null, status: "weird", progress: "1", threshold: 3, reward_credits: 5 },
            7,
          ],
        },
      ],
      checkin_streak: "many",
      credits_earned: null,
    };
    await gw().fault({ method: "GET", path: "/v1/quests", ...reply(odd) });
    await showPage();
    expect(screen.getAllByTestId("quest-card")).toHaveLength(2);
    expect(screen.getByTestId("streak").textContent).toBe("0 days");
    expect(screen.getByTestId("quest-credits").textContent).toBe("0 credits earned");
    expect(card("Real quest")).toHaveTextContent("0 of 1 done · 5 credits in total");
    expect(screen.getAllByTestId("objective-row")).toHaveLength(1);
    expect(screen.getAllByTestId("objective-row")[0]).toHaveTextContent("0 of 3");
  });

  it("drops a track that arrives after the page was left", async () => {
    const stale = {
      ...(await track()),
      quests: [{ key: "old", title: "Stale quest", status: "open", reward_credits: 1, objectives: [] }],
    };
    await gw().fault({ method: "GET", path: "/v1/quests", ...reply(stale), delayMs: 300 });
    const first = render(<QuestsPage />);
    first.unmount();
    await showPage();
    await act(() => new Promise((r) => setTimeout(r, 400)));
    expect(screen.queryByText("Stale quest")).not.toBeInTheDocument();
    expect(screen.getAllByTestId("quest-card")).toHaveLength(3);
  });
});

describe("claims", () => {
  it("collects from the row without opening the dialog, by click and by key", async () => {
    await putTrack({
      ...(await track()),
      quests: (await track()).quests.map((q, i) =>
        i === 0
          ? {
              ...q,
              objectives: q.objectives.map((o) => ({ ...o, status: o.status === "pending" ? "completed" : o.status })),
            }
          : q,
      ),
    });
    await showPage();
    await userEvent.setup().click(within(objectiveRow("Say hello")).getByRole("button", { name: "Collect" }));
    await waitFor(() => expect(objectiveRow("Say hello")).toHaveTextContent("Collected"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    within(objectiveRow("Keep talking")).getByRole("button", { name: "Collect" }).focus();
    await userEvent.setup().keyboard("{Enter}");
    await waitFor(() => expect(objectiveRow("Keep talking")).toHaveTextContent("Collected"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect((await gw().requests("/v1/quests/")).filter((r) => r.path.endsWith("/claim")).map((r) => r.path)).toEqual([
      "/v1/quests/first-chat/claim",
      "/v1/quests/five-chats/claim",
    ]);
    // The first quest is finished, so the second opens.
    await waitFor(() => expect(objectiveRow("Learn a skill")).toHaveTextContent("Collect"));
  });

  it("keeps “not ready” through the reload until the user's next action", async () => {
    await showPage();
    await gw().fault({ method: "POST", path: "/v1/quests/first-chat/claim", ...reply({ status: "completed" }) });
    const loadsBefore = (await requestsTo("GET", "/v1/quests")).length;
    const user = userEvent.setup();
    await user.click(within(objectiveRow("Say hello")).getByRole("button", { name: "Collect" }));
    await waitFor(async () => expect((await requestsTo("GET", "/v1/quests")).length).toBe(loadsBefore + 1));
    await waitFor(() => expect(screen.getByRole("button", { name: "Check in" })).toBeEnabled());
    expect(errorLine()?.textContent).toBe(`⚠ ${NOT_READY}`);
    expect(objectiveRow("Say hello")).toHaveTextContent("Collect");

    await user.click(screen.getByRole("button", { name: "Check in" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Checked in" })).toBeInTheDocument());
    expect(errorLine()).toBeUndefined();
  });

  it("shows a failed claim's message, and a pill that is inert while busy", async () => {
    await showPage();
    await gw().fault({
      method: "POST",
      path: "/v1/quests/first-chat/claim",
      status: 409,
      detail: "Reward already taken",
      delayMs: 200,
    });
    const pill = within(objectiveRow("Say hello")).getByRole("button", { name: "Collect" });
    fireEvent.click(pill);
    await waitFor(() => expect(pill).toBeDisabled());
    fireEvent.click(pill);
    await waitFor(() => expect(errorLine()?.textContent).toBe("⚠ Reward already taken"));
    expect(await requestsTo("POST", "/v1/quests/first-chat/claim")).toHaveLength(1);
  });
});

describe("the objective dialog", () => {
  it("shows what to do, the progress, the reward and the state, and closes three ways", async () => {
    await showPage();
    const user = userEvent.setup();
    await user.click(objectiveRow("Keep talking"));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("Keep talkingGetting started");
    expect(dialog).toHaveTextContent("What to doChat on five different days.");
    expect(dialog).toHaveTextContent("Progress2 of 5");
    expect(within(dialog).getByTestId("progress-bar")).toHaveStyle({ width: "40%" });
    expect(dialog).toHaveTextContent("Reward300 credits · $0.30");
    expect(within(dialog).getByTestId("objective-status").textContent).toBe(STATUS_LINES.pending);
    expect(within(dialog).queryByRole("button", { name: /^Collect/ })).not.toBeInTheDocument();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    // From the keyboard the title opens the details, and the focus comes back to it.
    detailsButton("Learn a skill").focus();
    await user.keyboard("{Enter}");
    expect(screen.getByTestId("objective-status").textContent).toBe(STATUS_LINES["done-locked"]);
    expect(screen.getByRole("dialog")).not.toHaveTextContent("Progress");
    await user.click(screen.getByTestId("objective-backdrop"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(detailsButton("Learn a skill")).toHaveFocus();
    await user.click(objectiveRow("Bring a friend"));
    expect(screen.getByTestId("objective-status").textContent).toBe(STATUS_LINES["pending-locked"]);
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("collects from the dialog, which stays open and shows the collected state", async () => {
    await showPage();
    await gw().fault({ method: "POST", path: "/v1/quests/first-chat/claim", delayMs: 200 });
    const user = userEvent.setup();
    await user.click(objectiveRow("Say hello"));
    expect(screen.getByTestId("objective-status").textContent).toBe(STATUS_LINES.collectable);
    await user.click(screen.getByRole("button", { name: "Collect 100 credits" }));
    expect(screen.getByRole("button", { name: "Collecting…" })).toBeDisabled();
    await waitFor(() => expect(screen.getByTestId("objective-status").textContent).toBe(STATUS_LINES.claimed));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByTestId("quest-credits").textContent).toBe("300 credits earned");
  });
});

describe("the referral card", () => {
  it("shows the link and the counts, and copies the link with a short Copied", async () => {
    await showPage();
    const referral = screen.getByTestId("referral-card");
    expect(within(referral).getByRole("textbox")).toHaveValue("https://example.test/r/demo");
    expect(referral).toHaveTextContent("4 signed up");
    expect(referral).toHaveTextContent("2 got started");

    const writeText = vi.spyOn(navigator.clipboard, "writeText").mockResolvedValue();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.click(within(referral).getByRole("button", { name: "Copy" }));
    await act(async () => {});
    expect(writeText).toHaveBeenCalledWith("https://example.test/r/demo");
    expect(within(referral).getByRole("button", { name: "Copied" })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1999));
    expect(within(referral).getByRole("button", { name: "Copied" })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(within(referral).getByRole("button", { name: "Copy" })).toBeInTheDocument();

    writeText.mockRejectedValue(new Error("denied"));
    fireEvent.click(within(referral).getByRole("button", { name: "Copy" }));
    await act(async () => {});
    expect(within(referral).getByRole("button", { name: "Copy" })).toBeInTheDocument();
  });

  it("reports a referral outage on its own card and still shows the quests", async () => {
    await gw().fault({ method: "GET", path: "/v1/referrals", status: 503, detail: "Referrals are down" });
    await showPage();
    expect(screen.getAllByTestId("quest-card")).toHaveLength(3);
    expect(errorLine()).toBeUndefined();
    const referral = screen.getByTestId("referral-card");
    expect(within(referral).getByRole("alert").textContent).toBe(`⚠ ${referralFailed("Referrals are down")}`);
    expect(within(referral).queryByRole("textbox")).not.toBeInTheDocument();
  });
});
