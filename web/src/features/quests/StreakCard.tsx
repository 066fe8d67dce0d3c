import { Flame } from "lucide-react";
import type { QuestTrack } from "../../lib/api/types";
import { PRIMARY_BUTTON } from "../../components/buttonStyles";
import { checkedInToday } from "./questRecords";
import { BUSY, CHECKED_IN, CHECKED_IN_TODAY, CHECK_IN, KEEP_STREAK, START_STREAK, days } from "./texts";

/** The daily check-in streak and its button. */
export function StreakCard({ track, busy, onCheckIn }: { track: QuestTrack; busy: boolean; onCheckIn(): void }) {
  const streak = track.checkin_streak;
  const today = checkedInToday(track);
  return (
    <section className="flex items-center gap-4 rounded-lg border border-line bg-surface-raised p-4">
      <Flame size={28} className={streak > 0 ? "text-cat-orange" : "text-fg-faint"} aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="text-lg font-semibold text-fg" data-testid="streak">
          {days(streak)}
        </div>
        <p className="text-xs text-fg-muted">{today ? CHECKED_IN_TODAY : streak > 0 ? KEEP_STREAK : START_STREAK}</p>
      </div>
      <button type="button" className={PRIMARY_BUTTON} disabled={busy || today} onClick={onCheckIn}>
        {today ? CHECKED_IN : busy ? BUSY : CHECK_IN}
      </button>
    </section>
  );
}
