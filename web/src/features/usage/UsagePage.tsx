import { useEffect } from "react";
import { ErrorBanner } from "../../components/ErrorBanner";
import { pulsing } from "../../components/pulse";
import { usageApi } from "../../lib/api/usage";
import { dollars, formatAmount, hasCap, usedShare } from "./usageFormat";
import { loadUsage, startUsagePage } from "./usageController";
import type { Budget } from "../../lib/api/types";
import { useUsageStore } from "./usageStore";
import {
  BALANCE,
  BAR_TITLE,
  CAP_REACHED,
  CAP_REACHED_LINE,
  LOADING_TEXT,
  MISSING,
  NO_CAP,
  PLAN,
  REFRESH,
  REFRESH_TIP,
  REMAINING,
  TITLE,
  UNAVAILABLE,
  UNLIMITED,
  USED,
  ofCap,
  spendable,
  usageOn,
} from "./texts";

/** The user's plan, wallet balance and this month's plan usage, refreshed every 30 seconds while shown. */
export function UsagePage() {
  useEffect(() => startUsagePage(), []);
  const budget = useUsageStore((s) => s.budget);
  const balance = useUsageStore((s) => s.balance);
  const status = useUsageStore((s) => s.status);
  const error = useUsageStore((s) => s.error);

  return (
    <div className="flex max-w-3xl flex-col gap-4 text-fg">
      <div className="flex items-start justify-between gap-3">
        <div>
          <h1 className="text-lg font-semibold">{TITLE}</h1>
          <p className="text-sm text-fg-muted">{usageOn(usageApi.gatewayUrl())}</p>
        </div>
        <button
          type="button"
          title={REFRESH_TIP}
          aria-label={REFRESH_TIP}
          disabled={status === "loading"}
          onClick={() => void loadUsage()}
          className="rounded-md border border-line px-2.5 py-1 text-sm text-fg hover:bg-surface-hover disabled:opacity-50"
        >
          {REFRESH}
        </button>
      </div>
      {status === "error" && error && <ErrorBanner message={error} />}
      {status === "loading" && budget === null && (
        <p ref={pulsing} className="animate-pulse text-sm text-fg-muted">
          {LOADING_TEXT}
        </p>
      )}
      {budget !== null && <UsageCards budget={budget} balance={balance} />}
      {budget !== null && hasCap(budget) && <CapBar budget={budget} />}
    </div>
  );
}

interface StatCardProps {
  label: string;
  value: string;
  sub?: string;
  /** Tailwind class of the left edge's colour. */
  edge: string;
}

function StatCard({ label, value, sub, edge }: StatCardProps) {
  return (
    <div
      className={`rounded-lg border border-line border-l-4 bg-surface-raised px-4 py-3 ${edge}`}
      data-testid="usage-card"
    >
      <div className="text-[10px] font-semibold uppercase tracking-wide text-fg-muted">{label}</div>
      <div className="mt-1 truncate text-xl font-semibold text-fg">{value}</div>
      {sub && <div className="mt-0.5 text-xs break-words text-fg-subtle">{sub}</div>}
    </div>
  );
}

function UsageCards({ budget, balance }: { budget: Budget; balance: number | null }) {
  const capped = hasCap(budget);
  return (
    <div className="grid grid-cols-2 gap-3">
      <StatCard label={PLAN} value={budget.plan_name || MISSING} edge="border-l-cat-blue" />
      <StatCard
        label={BALANCE}
        value={formatAmount(balance)}
        sub={balance !== null ? spendable(dollars(balance)) : UNAVAILABLE}
        edge="border-l-cat-teal"
      />
      <StatCard
        label={USED}
        value={formatAmount(budget.monthly_credits_used)}
        sub={capped ? ofCap(formatAmount(budget.credits_limit)) : NO_CAP}
        edge="border-l-cat-purple"
      />
      <StatCard
        label={REMAINING}
        value={capped ? formatAmount(budget.monthly_credits_remaining) : UNLIMITED}
        sub={budget.credits_exhausted ? CAP_REACHED : undefined}
        edge={budget.credits_exhausted ? "border-l-danger" : "border-l-cat-teal"}
      />
    </div>
  );
}

function CapBar({ budget }: { budget: Budget & { credits_limit: number } }) {
  const share = usedShare(budget.monthly_credits_used, budget.credits_limit);
  return (
    <section className="flex flex-col gap-2 rounded-lg border border-line bg-surface-raised p-4">
      <h2 className="text-sm font-semibold">{BAR_TITLE}</h2>
      <div className="flex items-center gap-3">
        <div className="h-2 flex-1 overflow-hidden rounded-full bg-surface-sunken">
          <div
            className={`h-full rounded-full ${budget.credits_exhausted ? "bg-danger" : "bg-cat-teal"}`}
            style={{ width: `${share.toFixed(1)}%` }}
            data-testid="usage-bar"
          />
        </div>
        <span className="text-xs text-fg-muted" data-testid="usage-share">
          {Math.round(share)}%
        </span>
      </div>
      {budget.credits_exhausted && <p className="text-sm text-danger">{CAP_REACHED_LINE}</p>}
    </section>
  );
}
