import { Check, Copy } from "lucide-react";
import { SECONDARY_BUTTON } from "../../components/buttonStyles";
import { ErrorLine } from "../../components/ErrorBanner";
import { useClipboardCopy } from "../../components/useClipboardCopy";
import type { ReferralSummary } from "../../lib/api/types";
import { formatWhole } from "./questRecords";
import { COPIED, COPY, GOT_STARTED, REFERRAL_TEXT, REFERRAL_TITLE, SIGNED_UP } from "./texts";

const COPIED_MS = 2000;

/** The user's referral link with its counts; a failed load is reported here and nowhere else. */
export function ReferralCard({ referrals, error }: { referrals: ReferralSummary | null; error: string | null }) {
  const { copied, copy } = useClipboardCopy<"link">(COPIED_MS);
  const link = referrals?.share_url ?? "";
  return (
    <section
      className="flex flex-col gap-3 rounded-lg border border-line bg-surface-raised p-4"
      data-testid="referral-card"
    >
      <div>
        <h2 className="text-sm font-semibold text-fg">{REFERRAL_TITLE}</h2>
        <p className="mt-1 text-xs text-fg-muted">{REFERRAL_TEXT}</p>
      </div>
      {error !== null && <ErrorLine message={error} />}
      {referrals !== null && (
        <>
          <div className="flex gap-2">
            <input
              readOnly
              value={link}
              aria-label={REFERRAL_TITLE}
              onFocus={(e) => e.currentTarget.select()}
              className="min-w-0 flex-1 rounded-md border border-line bg-surface-input px-2 py-1.5 font-mono text-xs text-fg"
            />
            <button type="button" className={SECONDARY_BUTTON} onClick={() => void copy(link, "link")}>
              {copied === "link" ? (
                <span className="flex items-center gap-1">
                  <Check size={14} aria-hidden />
                  {COPIED}
                </span>
              ) : (
                <span className="flex items-center gap-1">
                  <Copy size={14} aria-hidden />
                  {COPY}
                </span>
              )}
            </button>
          </div>
          <div className="flex gap-6 text-xs text-fg-muted">
            <span data-testid="referrals-joined">
              <span className="font-semibold text-fg">{formatWhole(referrals.joined)}</span> {SIGNED_UP}
            </span>
            <span data-testid="referrals-activated">
              <span className="font-semibold text-fg">{formatWhole(referrals.activated)}</span> {GOT_STARTED}
            </span>
          </div>
        </>
      )}
    </section>
  );
}
