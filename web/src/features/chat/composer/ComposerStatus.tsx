import { pulsing } from "../../../components/pulse";
import type { RunPhase } from "../../../lib/agents/runtimeTypes";

export const STALL_WARNING = "No response for 3 minutes — session may have ended";
const PHASE_LABELS: Partial<Record<RunPhase, string>> = {
  thinking: "Evaluating…",
  tool: "Running…",
  responding: "Processing…",
};
const OTHER_PHASE = "Working…";

interface Props {
  stalled: boolean;
  running: boolean;
  runPhase: RunPhase;
}

/** What the running agent is doing, or that it stopped answering. */
export function ComposerStatus({ stalled, running, runPhase }: Props) {
  if (!stalled && !(running && runPhase !== "idle")) return null;
  return (
    <div className="mb-1.5 text-xs" data-testid="composer-status">
      {stalled ? (
        <div className="rounded bg-danger-bg-subtle px-2 py-1 text-danger">⚠ {STALL_WARNING}</div>
      ) : (
        <div className="flex items-center gap-1.5 text-fg-muted">
          <span className="flex gap-0.5">
            {[0, 150, 300].map((delay) => (
              <span
                key={delay}
                ref={pulsing}
                className="h-1 w-1 animate-pulse rounded-full bg-cat-teal"
                data-pulse-delay={delay}
              />
            ))}
          </span>
          {PHASE_LABELS[runPhase] ?? OTHER_PHASE}
        </div>
      )}
    </div>
  );
}
