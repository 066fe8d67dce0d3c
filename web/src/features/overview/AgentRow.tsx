import { useCallback, useRef, useState } from "react";
import { pulsing } from "../../components/pulse";
import { useMenuKeys } from "../../components/useMenuKeys";
import { useOutsidePress } from "../../components/useOutsidePress";
import type { Agent } from "../../lib/api/types";
import {
  DOT_OFFLINE,
  DOT_RUNNING,
  MENU_DELETE,
  MENU_OPEN,
  MENU_RUN,
  MENU_STOP,
  ROLE_TIP_PREFIX,
  TIP_ALREADY_RUNNING,
  TIP_DELETE_RUNNING,
  TIP_NOT_RUNNING,
  TIP_OPEN_NOT_RUNNING,
  taskCountText,
} from "./texts";

export interface AgentRowProps {
  agent: Agent;
  running: boolean;
  onOpen(agent: Agent): void;
  onRun(agent: Agent): void;
  onStop(agent: Agent): void;
  onDelete(agent: Agent): void;
}

const TYPE_BADGE: Record<string, string> = {
  local: "bg-accent/15 text-cat-blue",
  remote: "bg-cat-purple/15 text-cat-purple",
};

interface MenuItemProps {
  label: string;
  disabled: boolean;
  disabledTip: string;
  danger?: boolean;
  onChoose(): void;
}

function MenuItem({ label, disabled, disabledTip, danger = false, onChoose }: MenuItemProps) {
  const colours = danger ? "text-danger hover:bg-danger-bg" : "text-fg hover:bg-surface-hover";
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      title={disabled ? disabledTip : undefined}
      onClick={onChoose}
      className={`block w-full px-3 py-1.5 text-left text-sm ${colours} disabled:cursor-not-allowed disabled:text-fg-faint disabled:hover:bg-transparent`}
    >
      {label}
    </button>
  );
}

/** One agent's card; clicking it opens its menu (Open, Run, Stop, Delete). */
export function AgentRow({ agent, running, onOpen, onRun, onStop, onDelete }: AgentRowProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const row = useRef<HTMLDivElement>(null);
  const card = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  // A press anywhere outside this row closes its menu, so at most one menu is open.
  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useOutsidePress(row, menuOpen, closeMenu);
  const onMenuKey = useMenuKeys(menu, card, menuOpen, closeMenu);

  const choose = (action: (a: Agent) => void) => () => {
    // The card keeps the focus the chosen item had, so a dialog the action opens gives it back there.
    card.current?.focus();
    setMenuOpen(false);
    action(agent);
  };

  return (
    <div ref={row} className="relative w-[160px]" data-testid="agent-row" data-agent-id={agent.id}>
      <button
        ref={card}
        type="button"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        onClick={() => setMenuOpen((open) => !open)}
        className="flex w-full flex-col gap-1.5 rounded-lg border border-line bg-surface-raised p-2.5 text-left transition-colors hover:border-accent"
      >
        <span className="flex w-full min-w-0 items-start gap-1.5">
          <span
            ref={pulsing}
            data-testid="agent-dot"
            title={running ? DOT_RUNNING : DOT_OFFLINE}
            className={`mt-1.5 h-2 w-2 shrink-0 rounded-full ${running ? "animate-pulse bg-success-strong" : "bg-line"}`}
          />
          {/* The whole name, over as many lines as it needs: the card is narrow. */}
          <span className="min-w-0 wrap-anywhere text-sm font-medium text-fg" title={agent.label}>
            {agent.label}
          </span>
        </span>
        <span className="flex items-center gap-1.5 text-xs text-fg-muted">
          <span
            className={`rounded px-1.5 py-px text-[10px] font-semibold uppercase ${TYPE_BADGE[agent.type] ?? TYPE_BADGE.local}`}
          >
            {agent.type}
          </span>
          {taskCountText(Number.isFinite(agent.task_count) ? agent.task_count : 0)}
        </span>
        {agent.role_name ? (
          <span
            title={ROLE_TIP_PREFIX + agent.role_name}
            className="max-w-full wrap-anywhere self-start rounded bg-cat-purple/15 px-1.5 py-px text-[10px] text-cat-purple"
          >
            {agent.role_name}
          </span>
        ) : null}
      </button>
      {menuOpen && (
        <div
          ref={menu}
          role="menu"
          aria-label={agent.label}
          onKeyDown={onMenuKey}
          className="absolute left-0 top-full z-20 mt-1 w-[176px] overflow-hidden rounded-lg border border-line bg-surface-raised py-1 shadow-lg"
        >
          <MenuItem
            label={MENU_OPEN}
            disabled={!running}
            disabledTip={TIP_OPEN_NOT_RUNNING}
            onChoose={choose(onOpen)}
          />
          <MenuItem label={MENU_RUN} disabled={running} disabledTip={TIP_ALREADY_RUNNING} onChoose={choose(onRun)} />
          <MenuItem label={MENU_STOP} disabled={!running} disabledTip={TIP_NOT_RUNNING} onChoose={choose(onStop)} />
          <div role="separator" className="my-1 border-t border-line" />
          <MenuItem
            label={MENU_DELETE}
            danger
            disabled={running}
            disabledTip={TIP_DELETE_RUNNING}
            onChoose={choose(onDelete)}
          />
        </div>
      )}
    </div>
  );
}
