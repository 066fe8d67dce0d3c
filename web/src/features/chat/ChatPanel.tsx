import { useState } from "react";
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

export const NO_AGENT_TITLE = "No agent open";
export const NO_AGENT_HINT = "Run an agent, then Open it to start chatting";
export const TAB_LABEL_MAX = 18;

export const STATUS_TEXT_CLASS: Record<ConnectionStatus, string> = {
  connected: "text-success",
  connecting: "text-warn",
  disconnected: "text-fg-muted",
  error: "text-danger",
};

export function tabLabel(label: string): string {
  return label.length > TAB_LABEL_MAX ? `${label.slice(0, TAB_LABEL_MAX)}…` : label;
}

function useStatus(agentId: string | undefined): ConnectionStatus {
  return useAgentRuntimeStore((s) => (agentId === undefined ? "disconnected" : selectRuntime(s, agentId).status));
}

function Tab({ id, label, selected }: { id: string; label: string; selected: boolean }) {
  const status = useStatus(id);
  const { setActiveTab, closeAgentTab } = usePanelStore.getState();
  return (
    <div
      role="tab"
      aria-selected={selected}
      title={label}
      onClick={() => setActiveTab(id)}
      className={`group flex max-w-[160px] shrink-0 cursor-pointer items-center gap-1 border-t-2 px-2 py-1 text-xs ${
        selected ? "border-cat-blue bg-surface text-fg" : "border-transparent text-fg-muted hover:bg-surface-hover"
      }`}
    >
      <span className={STATUS_TEXT_CLASS[status]}>●</span>
      <span className="truncate">{tabLabel(label)}</span>
      <button
        type="button"
        title="Close tab"
        className="invisible ml-0.5 text-fg-muted hover:text-fg group-hover:visible"
        onClick={(e) => {
          e.stopPropagation();
          closeAgentTab(id);
        }}
      >
        ×
      </button>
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

      {tabs.length > 0 && (
        <div role="tablist" className="flex overflow-x-auto border-b border-line bg-surface-raised">
          {tabs.map((t) => (
            <Tab key={t.id} id={t.id} label={t.label} selected={t.id === tab?.id} />
          ))}
        </div>
      )}

      {tab ? (
        <AgentChatProvider key={tab.id} agentId={tab.id}>
          <MessageList />
          <ContextBar />
          <Composer />
        </AgentChatProvider>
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
