import { pulsing } from "../../components/pulse";
import { useShallow } from "zustand/react/shallow";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { readLocalAgentId } from "../../lib/settings/storedKeys";
import {
  IDLE,
  LAST_RUN,
  RUN_PREFIX,
  RUNNING_VALUE,
  STAT_COMPLETION,
  STAT_CONTEXT,
  STAT_PROMPT,
  STAT_STATUS,
  contextSubLine,
} from "./texts";

/** Numbers with the digit grouping of the user's locale. */
const grouped = (n: number) => n.toLocaleString();

interface StatCardProps {
  label: string;
  value: string;
  sub: string;
  /** Tailwind class of the 2-px left edge's colour. */
  edge: string;
  pulse?: boolean;
}

function StatCard({ label, value, sub, edge, pulse = false }: StatCardProps) {
  return (
    <div
      className={`rounded-lg border border-line border-l-2 bg-surface-raised px-4 py-3 ${edge}`}
      data-testid="stat-card"
    >
      <div className="text-[10px] font-semibold uppercase tracking-wide text-fg-muted">{label}</div>
      <div ref={pulsing} className={`mt-1 truncate text-xl font-semibold text-fg ${pulse ? "animate-pulse" : ""}`}>
        {value}
      </div>
      <div className="mt-0.5 truncate text-xs text-fg-subtle">{sub}</div>
    </div>
  );
}

/** Four cards about this device's local agent, from its chat runtime (defaults when it has none). */
export function StatCards() {
  // The id is read afresh at every drawing and inside the selector: the start-up sequence stores it after
  // the page first shows, and deleting the local agent clears it (the cards redraw with the agent list).
  useAgentsStore((s) => s.agents);
  const { status, activeRunId, tokenUsage } = useAgentRuntimeStore(
    useShallow((s) => {
      const runtime = selectRuntime(s, readLocalAgentId() ?? "");
      return { status: runtime.status, activeRunId: runtime.activeRunId, tokenUsage: runtime.tokenUsage };
    }),
  );
  const active = activeRunId !== null;
  const statusWord = status.charAt(0).toUpperCase() + status.slice(1);
  const statusEdge = status === "connected" ? (active ? "border-l-accent" : "border-l-success") : "border-l-line-hover";
  const during = (n: number) => (active ? RUNNING_VALUE : grouped(n));

  // Two by two where the page is wide enough for the longest status word; one above the other in the
  // narrow page beside an open chat column, rather than cutting the values.
  return (
    <div className="@container">
      <div className="grid grid-cols-1 gap-3 @min-[26rem]:grid-cols-2">
        <StatCard
          label={STAT_STATUS}
          value={statusWord}
          pulse={active}
          sub={active ? `${RUN_PREFIX}${activeRunId.slice(0, 8)}…` : IDLE}
          edge={statusEdge}
        />
        <StatCard
          label={STAT_CONTEXT}
          value={during(tokenUsage.totalTokens)}
          sub={contextSubLine(grouped(tokenUsage.contextWindow))}
          edge="border-l-accent"
        />
        <StatCard
          label={STAT_PROMPT}
          value={during(tokenUsage.promptTokens)}
          sub={LAST_RUN}
          edge="border-l-cat-purple"
        />
        <StatCard
          label={STAT_COMPLETION}
          value={during(tokenUsage.completionTokens)}
          sub={LAST_RUN}
          edge="border-l-warn"
        />
      </div>
    </div>
  );
}
