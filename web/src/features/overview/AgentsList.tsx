import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useShallow } from "zustand/react/shallow";
import { ErrorBanner } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import { useBusyAction } from "../../components/useBusyAction";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { Agent, AgentQuota } from "../../lib/api/types";
import { AddAgentDialog } from "./AddAgentDialog";
import { AgentRow } from "./AgentRow";
import { DeleteAgentDialog } from "./DeleteAgentDialog";
import { RunRemoteAgentDialog } from "./RunRemoteAgentDialog";
import { deleteAgent, isAgentRunning, openAgent, runAgent, startAgent, stopAgent } from "./agentActions";
import { ADD_AGENT_BUTTON, AGENTS_TITLE, DISMISS, LOADING_AGENTS, NO_AGENTS } from "./texts";

interface QuotaPrompt {
  agent: Agent;
  quota: AgentQuota | null;
}

/** The card after the agent's, else the one before it; none when it is the only one. */
function neighbourOf(agents: readonly Agent[], id: string): string | null {
  const at = agents.findIndex((a) => a.id === id);
  return (agents[at + 1] ?? agents[at - 1])?.id ?? null;
}

/**
 * Once a deleted agent's card and its dialog are gone, the focus they held goes to the card named (the
 * next or previous one), else to "+ Add agent", rather than to the page's body.
 */
function useFocusAfterDelete(section: RefObject<HTMLElement | null>, addButton: RefObject<HTMLElement | null>) {
  const [target, setTarget] = useState<{ id: string | null } | null>(null);
  useLayoutEffect(() => {
    if (target === null) return;
    const active = document.activeElement;
    if (active !== null && active !== document.body) return;
    const row = [...(section.current?.querySelectorAll<HTMLElement>("[data-agent-id]") ?? [])].find(
      (r) => r.dataset.agentId === target.id,
    );
    (row?.querySelector("button") ?? addButton.current)?.focus();
  }, [target, section, addButton]);
  return (id: string | null) => setTarget({ id });
}

/** The Agents section: every agent of the account as a card, and the dialogs its menus open. */
export function AgentsList() {
  const { agents, loading, error } = useAgentsStore(
    useShallow((s) => ({ agents: s.agents, loading: s.loading, error: s.error })),
  );
  // Only the connection states are watched, so streamed chat does not redraw the list.
  const statuses = useAgentRuntimeStore(useShallow((s) => agents.map((a) => selectRuntime(s, a.id).status)));
  const [adding, setAdding] = useState(false);
  const [deleteTarget, setDeleteTarget] = useState<Agent | null>(null);
  const [quotaPrompt, setQuotaPrompt] = useState<QuotaPrompt | null>(null);
  const { error: actionError, setError: setActionError, run: runAction } = useBusyAction();
  const section = useRef<HTMLElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const focusAfterDelete = useFocusAfterDelete(section, addButton);

  useEffect(() => {
    void useAgentsStore.getState().fetch();
  }, []);

  const run = (agent: Agent) =>
    runAction(async () => {
      const outcome = await runAgent(agent);
      if (!outcome.started) setQuotaPrompt({ agent, quota: outcome.quota });
    });

  const stop = (agent: Agent) => runAction(() => stopAgent(agent));

  return (
    <section ref={section} className="flex flex-col gap-3" data-testid="agents-section">
      <div className="flex items-center justify-between">
        <h2 className="text-base font-semibold text-fg">{AGENTS_TITLE}</h2>
        <button
          ref={addButton}
          type="button"
          onClick={() => setAdding(true)}
          className="rounded-md px-2 py-1 text-sm font-medium text-accent hover:bg-surface-hover"
        >
          {ADD_AGENT_BUTTON}
        </button>
      </div>

      {/* The store's list outlives the page: it counts as loaded while it lists an agent or its last
          fetch answered, so "No agents yet" never stands for a list that could not be fetched. */}
      <LoadedContent
        state={{ loaded: agents.length > 0 || (!loading && error === null), loading, error }}
        onReload={() => void useAgentsStore.getState().fetch()}
        pending={<p className="text-sm text-fg-muted">{LOADING_AGENTS}</p>}
      >
        {error !== null && <ErrorBanner message={error} />}
        {actionError !== null && (
          <ErrorBanner message={actionError}>
            <button
              type="button"
              className="shrink-0 text-xs underline hover:text-danger-hover"
              onClick={() => setActionError(null)}
            >
              {DISMISS}
            </button>
          </ErrorBanner>
        )}
        {agents.length === 0 && <p className="text-sm text-fg-muted">{NO_AGENTS}</p>}

        <div className="flex flex-wrap gap-3">
          {agents.map((agent, i) => (
            <AgentRow
              key={agent.id}
              agent={agent}
              running={isAgentRunning(agent, statuses[i] ?? "disconnected")}
              onOpen={openAgent}
              onRun={(a) => void run(a)}
              onStop={(a) => void stop(a)}
              onDelete={setDeleteTarget}
            />
          ))}
        </div>
      </LoadedContent>

      {adding && <AddAgentDialog onClose={() => setAdding(false)} />}
      {deleteTarget !== null && (
        <DeleteAgentDialog
          agent={deleteTarget}
          onCancel={() => setDeleteTarget(null)}
          onConfirm={async () => {
            const next = neighbourOf(agents, deleteTarget.id);
            await deleteAgent(deleteTarget);
            setDeleteTarget(null);
            focusAfterDelete(next);
          }}
        />
      )}
      {quotaPrompt !== null && (
        <RunRemoteAgentDialog
          quota={quotaPrompt.quota}
          onCancel={() => setQuotaPrompt(null)}
          onConfirm={async () => {
            await startAgent(quotaPrompt.agent);
            setQuotaPrompt(null);
          }}
        />
      )}
    </section>
  );
}
