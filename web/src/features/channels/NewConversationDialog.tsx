import { useId, useState } from "react";
import { PRIMARY_BUTTON, SECONDARY_BUTTON } from "../../components/buttonStyles";
import { Modal } from "../../components/Modal";
import type { Agent } from "../../lib/api/types";
import { BETWEEN_AGENTS, CANCEL, CREATE, DIALOG_TITLE, HINT_DIRECT, HINT_TWO, NO_AGENTS, WITH_AGENT } from "./texts";

export type NewConversationKind = "direct" | "agent_to_agent";

export interface NewConversationDialogProps {
  agents: readonly Agent[];
  creating: boolean;
  error: string | null;
  onCreate(kind: NewConversationKind, agentIds: string[]): void;
  onClose(): void;
}

const NEEDED: Record<NewConversationKind, number> = { direct: 1, agent_to_agent: 2 };

/** Starts a conversation with one agent or between two; a click on the backdrop or Escape closes it. */
export function NewConversationDialog({ agents, creating, error, onCreate, onClose }: NewConversationDialogProps) {
  const titleId = useId();
  const [kind, setKind] = useState<NewConversationKind>("direct");
  const [ticked, setTicked] = useState<string[]>([]);

  const chooseKind = (next: NewConversationKind) => {
    setKind(next);
    setTicked([]);
  };
  const toggle = (id: string) => setTicked((t) => (t.includes(id) ? t.filter((x) => x !== id) : [...t, id]));
  const kindButton = (value: NewConversationKind, label: string) => (
    <button
      type="button"
      aria-pressed={kind === value}
      onClick={() => chooseKind(value)}
      className={`flex-1 rounded-md px-3 py-1.5 text-sm ${
        kind === value ? "bg-accent text-fg-on-accent" : "border border-line text-fg hover:bg-surface-hover"
      }`}
    >
      {label}
    </button>
  );

  return (
    <Modal
      onCancel={onClose}
      onBackdropClick={onClose}
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      backdropTestId="dialog-backdrop"
      labelledBy={titleId}
      className="flex max-h-full w-[420px] max-w-full flex-col gap-3 overflow-y-auto rounded-xl border border-line bg-surface-raised p-5 shadow-2xl"
    >
      <h2 id={titleId} className="text-base font-semibold text-fg">
        {DIALOG_TITLE}
      </h2>
      <div className="flex gap-2">
        {kindButton("direct", WITH_AGENT)}
        {kindButton("agent_to_agent", BETWEEN_AGENTS)}
      </div>
      <p className="text-sm text-fg-muted">{kind === "direct" ? HINT_DIRECT : HINT_TWO}</p>
      {agents.length === 0 ? (
        <p className="text-sm text-fg-muted">{NO_AGENTS}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {agents.map((a) => (
            <li key={a.id}>
              <label className="flex items-center gap-2 text-sm text-fg">
                <input type="checkbox" checked={ticked.includes(a.id)} onChange={() => toggle(a.id)} />
                {a.label}
              </label>
            </li>
          ))}
        </ul>
      )}
      {error !== null && <p className="text-sm text-danger">{error}</p>}
      <div className="flex justify-end gap-2">
        <button type="button" className={SECONDARY_BUTTON} onClick={onClose}>
          {CANCEL}
        </button>
        <button
          type="button"
          className={PRIMARY_BUTTON}
          disabled={creating || ticked.length !== NEEDED[kind]}
          onClick={() => onCreate(kind, ticked)}
        >
          {CREATE}
        </button>
      </div>
    </Modal>
  );
}
