// Texts of the Quests page, as the user sees them.

export const TITLE = "Quests";
export const LOADING_TEXT = "Loading quests…";
export const NO_QUESTS = "No quests are running on this account.";
export const CREDITS_EARNED = "credits earned";
export const WAITING = "waiting";

export const days = (streak: number) => streak + " " + (streak === 1 ? "day" : "days");
export const CHECKED_IN_TODAY = "Checked in today. Come back tomorrow to keep the streak.";
export const KEEP_STREAK = "Check in to keep your streak going.";
export const START_STREAK = "Check in to start a streak.";
export const CHECK_IN = "Check in";
export const CHECKED_IN = "Checked in";
export const BUSY = "…";

export const LOCKED_QUEST_LINE = "Finish the quest above to unlock this one.";
export const questProgress = (done: number, total: number, credits: string) =>
  done + " of " + total + " done · " + credits + " credits in total";

export const detailsLabel = (title: string) => title + " — details";
export const progressText = (progress: number, threshold: number) => progress + " of " + threshold;
export const COLLECTED = "Collected";
export const COLLECT = "Collect";
export const DONE_LOCKED = "Done — locked";
export const LOCKED = "Locked";

export const WHAT_TO_DO = "What to do";
export const PROGRESS = "Progress";
export const REWARD = "Reward";
export const rewardLine = (credits: string, dollars: string) => credits + " credits · " + dollars;
export const collectButton = (credits: string) => "Collect " + credits + " credits";
export const COLLECTING = "Collecting…";

export const STATUS_LINES = {
  claimed: "Collected — the credits are on your balance.",
  "done-locked": "Done, but the quest it belongs to hasn't opened yet. Finish the quest above to collect.",
  collectable: "Done. Collect the reward whenever you like — it keeps.",
  "pending-locked": "Finish the quest above to unlock this one.",
  pending: "Not done yet. Finish it to unlock the reward.",
} as const;

export const REFERRAL_TITLE = "Bring someone with you";
export const REFERRAL_TEXT =
  "Share this link. You collect the reward once they sign up and actually start using their agents — not just when they register.";
export const COPY = "Copy";
export const COPIED = "Copied";
export const SIGNED_UP = "signed up";
export const GOT_STARTED = "got started";

export const LOAD_FAILED = "Could not load quests";
export const CHECKIN_FAILED = "Check-in failed";
export const NOT_READY = "That quest is not ready yet.";
export const CLAIM_FAILED = "Could not collect that reward";
/** The referral card's own failure, so an outage there leaves the quests in view. */
export const referralFailed = (message: string) => "Could not load your referral link: " + message;
export const REFERRAL_FAILED_FALLBACK = "the request failed";
