import { useEffect } from "react";
import { pulsing } from "../../../components/pulse";
import { useModelStore } from "../../../lib/agents/modelStore";
import { useAgentRuntime } from "../chatScope";
import { ModelPicker } from "./ModelPicker";
import { contextRatio, formatTokens } from "./modelText";

/** The fill's colour: pulsing accent while a run is active, else by how full the context is. */
export function fillClass(ratio: number, running: boolean): string {
  if (running) return "bg-accent animate-pulse";
  if (ratio >= 0.9) return "bg-danger-strong";
  if (ratio >= 0.7) return "bg-warn-strong";
  return "bg-success-strong";
}

/** Any use shows at least a sliver of the bar. */
export function fillWidth(promptTokens: number, ratio: number): string {
  return promptTokens > 0 ? `${Math.max(2, Math.round(ratio * 100))}%` : "0%";
}

/** The row between the conversation and the composer: the model picker and how full the context is. */
export function ContextBar() {
  const { promptTokens, contextWindow } = useAgentRuntime((rt) => rt.tokenUsage);
  const running = useAgentRuntime((rt) => rt.activeRunId !== null);
  const status = useAgentRuntime((rt) => rt.status);
  const models = useModelStore((s) => s.models);
  const selectedModel = useModelStore((s) => s.selectedModel);
  const selectModel = useModelStore((s) => s.selectModel);

  useEffect(() => {
    if (status === "connected") void useModelStore.getState().fetchModels();
  }, [status]);

  const ratio = contextRatio(promptTokens, contextWindow);
  return (
    <div className="flex items-center gap-2 border-t border-line bg-surface px-2 py-1" data-testid="context-bar">
      <ModelPicker models={models} selectedModel={selectedModel} onSelect={selectModel} />
      <div className="h-1.5 min-w-0 flex-1 rounded-full bg-line" data-testid="context-track">
        <div
          ref={pulsing}
          className={`context-bar-fill ${fillClass(ratio, running)}`}
          style={{ width: fillWidth(promptTokens, ratio) }}
          data-testid="context-fill"
        />
      </div>
      <span className="shrink-0 whitespace-nowrap text-[10px] tabular-nums text-fg-muted" data-testid="context-text">
        {formatTokens(promptTokens)}/{formatTokens(contextWindow)}
        {running && (
          <span ref={pulsing} className="animate-pulse">
            …
          </span>
        )}
      </span>
    </div>
  );
}
