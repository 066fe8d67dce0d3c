import { useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { PanelRightClose, Settings, Trash2 } from "lucide-react";
import { BrandAvatar } from "../../components/BrandAvatar";
import { BRAND_INITIAL, PRODUCT_NAME } from "../../components/brand";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { ConnectionStatus } from "../../lib/agents/runtimeTypes";
import { runDriverFor } from "../../lib/agents/runDriver";
import { SettingsDialog } from "../settings/SettingsDialog";
import { CreditsStrip } from "./CreditsStrip";
import { MessageList } from "./MessageList";
import { useBudget } from "./budget";
import { AgentChatProvider } from "./chatScope";
import { Composer } from "./composer/Composer";
import { ContextBar } from "./contextBar/ContextBar";
import { shownTab, usePanelStore } from "../../lib/agents/panelStore";
import type { Agent } from "../../lib/api/types";
import { AnswerAnnouncer } from "./AnswerAnnouncer";

export const NO_AGENT_TITLE = "No agent open";
export const NO_AGENT_HINT = "Run an agent, then Open it to start chatting";
const TAB_LABEL_MAX = 18;
const CLOSE_TAB = "Close tab";

const STATUS_TEXT_CLASS: Record<ConnectionStatus, string> = {
  connected: "text-success",
  connecting: "text-warn",
  disconnected: "text-fg-muted",
  error: "text-danger",
};

function tabLabel(label: string): string {
  return label.length > TAB_LABEL_MAX ? `${label.slice(0, TAB_LABEL_MAX)}…` : label;
}

function useStatus(agentId: string | undefined): ConnectionStatus {
  return useAgentRuntimeStore((s) => (agentId === undefined ? "disconnected" : selectRuntime(s, agentId).status));
}

const tabDomId = (base: string, index: number) => `${base}-tab-${index}`;

function TabLabel({ id, label }: { id: string; label: string }) {
  const status = useStatus(id);
  return (
    <>
      <span className={STATUS_TEXT_CLASS[status]} aria-hidden="true">
        ●
      </span>
      <span className="min-w-0 truncate">{tabLabel(label)}</span>
    </>
  );
}

const NEXT_TAB: Record<string, (at: number, count: number) => number> = {
  ArrowRight: (at, count) => (at + 1) % count,
  ArrowLeft: (at, count) => (at - 1 + count) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

/**
 * One tab per opened agent in a row that scrolls sideways. The tabs form a tab list (the arrow keys, Home
 * and End choose among them); each tab's close button stands beside the list in the same grid cell, so
 * it is a control of its own that the keyboard reaches right after the shown tab.
 */
function TabStrip({ tabs, shownId, baseId }: { tabs: Agent[]; shownId: string | undefined; baseId: string }) {
  const [hovered, setHovered] = useState<string | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const focusShown = useRef(false);
  const { setActiveTab, closeAgentTab } = usePanelStore.getState();
  const shownIndex = tabs.findIndex((t) => t.id === shownId);

  useLayoutEffect(() => {
    if (!focusShown.current) return;
    focusShown.current = false;
    if (shownIndex >= 0) document.getElementById(tabDomId(baseId, shownIndex))?.focus();
  }, [baseId, shownIndex, tabs]);

  const onKeyDown = (e: KeyboardEvent) => {
    const move = NEXT_TAB[e.key];
    if (move === undefined) return;
    e.preventDefault();
    const next = move(Math.max(shownIndex, 0), tabs.length);
    setActiveTab(tabs[next].id);
    focusShown.current = true;
  };

  const close = (id: string) => {
    // A close from the keyboard leaves the focus on the tab shown next, not on a button that is gone.
    focusShown.current = strip.current?.contains(document.activeElement) ?? false;
    closeAgentTab(id);
  };

  return (
    <div
      ref={strip}
      className="grid overflow-x-auto border-b border-line bg-surface-raised"
      style={{ gridTemplateColumns: `repeat(${tabs.length}, max-content)` }}
      onMouseLeave={() => setHovered(null)}
    >
      <div role="tablist" className="col-span-full row-start-1 grid grid-cols-subgrid" onKeyDown={onKeyDown}>
        {tabs.map((t, i) => {
          const selected = i === shownIndex;
          return (
            <div
              key={t.id}
              id={tabDomId(baseId, i)}
              role="tab"
              aria-selected={selected}
              aria-controls={selected ? `${baseId}-panel` : undefined}
              tabIndex={selected ? 0 : -1}
              title={t.label}
              onClick={() => setActiveTab(t.id)}
              onMouseEnter={() => setHovered(t.id)}
              className={`flex max-w-[160px] cursor-pointer items-center gap-1 border-t-2 py-1 pl-2 pr-5 text-xs ${
                selected
                  ? "border-cat-blue bg-surface text-fg"
                  : "border-transparent text-fg-muted hover:bg-surface-hover"
              }`}
              style={{ gridColumn: i + 1 }}
            >
              <TabLabel id={t.id} label={t.label} />
            </div>
          );
        })}
      </div>
      {tabs.map((t, i) => (
        <button
          key={t.id}
          type="button"
          title={CLOSE_TAB}
          aria-label={CLOSE_TAB}
          aria-describedby={tabDomId(baseId, i)}
          tabIndex={i === shownIndex ? 0 : -1}
          onClick={() => close(t.id)}
          onMouseEnter={() => setHovered(t.id)}
          className={`row-start-1 mr-1 self-center justify-self-end px-0.5 text-xs text-fg-muted hover:text-fg focus:opacity-100 ${
            hovered === t.id ? "opacity-100" : "opacity-0"
          }`}
          style={{ gridColumn: i + 1 }}
        >
          ×
        </button>
      ))}
    </div>
  );
}

/** The chat column: one tab per opened agent, the shown agent's conversation and composer. */
export function ChatPanel({ onClose, onSignOut }: { onClose(): void; onSignOut(): void }) {
  const tabs = usePanelStore((s) => s.agentTabs);
  const activeTab = usePanelStore((s) => s.activeTab);
  const tab = shownTab(tabs, activeTab);
  const status = useStatus(tab?.id);
  const budget = useBudget();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const baseId = useId();

  return (
    <div className="relative flex h-full min-w-0 flex-col bg-surface" data-testid="chat-panel">
      <div className="flex items-center gap-2 border-b border-line px-3 py-2">
        <BrandAvatar size={22} />
        <div className="flex min-w-0 flex-1 items-baseline gap-2">
          <span className="truncate text-sm font-semibold" data-testid="chat-title">
            {tab ? tab.label : PRODUCT_NAME}
          </span>
          {tab && (
            <span className={`shrink-0 text-[11px] ${STATUS_TEXT_CLASS[status]}`} data-testid="chat-status">
              ● {status}
            </span>
          )}
        </div>
        <button
          type="button"
          title="Settings"
          aria-label="Settings"
          className="text-fg-muted hover:text-fg"
          onClick={() => setSettingsOpen(true)}
        >
          <Settings size={16} />
        </button>
        {tab && (
          <button
            type="button"
            title="Clear chat"
            aria-label="Clear chat"
            className="text-fg-muted hover:text-fg"
            onClick={() => runDriverFor(tab.id).clear()}
          >
            <Trash2 size={16} />
          </button>
        )}
        <button
          type="button"
          title="Close panel"
          aria-label="Close panel"
          className="text-fg-muted hover:text-fg"
          onClick={onClose}
        >
          <PanelRightClose size={16} />
        </button>
      </div>

      <CreditsStrip budget={budget} />

      {tabs.length > 0 && <TabStrip tabs={tabs} shownId={tab?.id} baseId={baseId} />}

      {tab ? (
        <div
          role="tabpanel"
          id={`${baseId}-panel`}
          aria-labelledby={tabDomId(baseId, tabs.indexOf(tab))}
          className="flex min-h-0 flex-1 flex-col"
        >
          <AgentChatProvider key={tab.id} agentId={tab.id}>
            <MessageList />
            <ContextBar />
            <Composer />
            <AnswerAnnouncer />
          </AgentChatProvider>
        </div>
      ) : (
        <div className="flex flex-1 flex-col items-center justify-center gap-1 text-center">
          <div className="text-5xl font-bold text-brand">{BRAND_INITIAL}</div>
          <div className="text-sm text-fg">{NO_AGENT_TITLE}</div>
          <div className="text-xs text-fg-muted">{NO_AGENT_HINT}</div>
        </div>
      )}

      {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} onSignOut={onSignOut} />}
    </div>
  );
}
