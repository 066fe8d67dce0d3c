import { useEffect } from "react";
import { Trophy } from "lucide-react";
import { ErrorLine } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import { ObjectiveDialog } from "./ObjectiveDialog";
import { QuestCard } from "./QuestCard";
import { ReferralCard } from "./ReferralCard";
import { StreakCard } from "./StreakCard";
import { findObjective, formatWhole, questsOf } from "./questRecords";
import { checkIn, claim, loadQuests, startQuestsPage } from "./questsController";
import { closeObjective, openObjective, useQuestsStore } from "./questsStore";
import { CREDITS_EARNED, LOADING_TEXT, NO_QUESTS, TITLE, WAITING } from "./texts";

/** The check-in streak, the quests with their objectives and rewards, and the referral link. */
export function QuestsPage() {
  useEffect(() => startQuestsPage(), []);
  const track = useQuestsStore((s) => s.track);
  const referrals = useQuestsStore((s) => s.referrals);
  const referralError = useQuestsStore((s) => s.referralError);
  const error = useQuestsStore((s) => s.error);
  const busy = useQuestsStore((s) => s.busy);
  const loading = useQuestsStore((s) => s.loading);
  const openKey = useQuestsStore((s) => s.openObjective);

  const quests = questsOf(track);
  if (track === null || quests.length === 0) {
    return (
      <div className="flex max-w-3xl flex-col gap-4">
        <LoadedContent
          state={{ loaded: track !== null, loading, error }}
          onReload={() => void loadQuests()}
          pending={<p className="text-sm text-fg-muted">{LOADING_TEXT}</p>}
        >
          {error !== null && <ErrorLine message={error} />}
          <div className="flex flex-col items-center gap-2 py-12 text-center">
            <Trophy size={32} className="text-fg-faint" aria-hidden />
            <p className="text-sm text-fg-muted">{NO_QUESTS}</p>
          </div>
        </LoadedContent>
      </div>
    );
  }

  const open = openKey === null ? null : findObjective(track, openKey);
  const available = track.credits_available;
  return (
    <div className="flex max-w-3xl flex-col gap-4 text-fg">
      <div className="flex flex-wrap items-baseline justify-between gap-x-4 gap-y-1">
        <h1 className="text-lg font-semibold">{TITLE}</h1>
        <span className="text-sm text-fg-muted" data-testid="quest-credits">
          {formatWhole(track.credits_earned)} {CREDITS_EARNED}
          {available > 0 && (
            <>
              {" · "}
              <span className="text-accent">{formatWhole(available)}</span> {WAITING}
            </>
          )}
        </span>
      </div>
      {error !== null && <ErrorLine message={error} />}
      <StreakCard track={track} busy={busy} onCheckIn={() => void checkIn()} />
      {quests.map((quest, i) => (
        <QuestCard
          key={quest.key}
          quest={quest}
          number={i + 1}
          busy={busy}
          onOpen={openObjective}
          onCollect={(key) => void claim(key)}
        />
      ))}
      {(referrals !== null || referralError !== null) && <ReferralCard referrals={referrals} error={referralError} />}
      {open !== null && (
        <ObjectiveDialog
          quest={open.quest}
          objective={open.objective}
          busy={busy}
          onCollect={() => void claim(open.objective.key)}
          onClose={closeObjective}
        />
      )}
    </div>
  );
}
