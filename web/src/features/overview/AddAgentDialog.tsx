import { useEffect, useState, type FormEvent } from "react";
import { PRIMARY_BUTTON, SECONDARY_BUTTON } from "../../components/buttonStyles";
import { ErrorBanner } from "../../components/ErrorBanner";
import { ModalDialog } from "../../components/ModalDialog";
import { useBusyAction } from "../../components/useBusyAction";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { catalogApi } from "../../lib/api/catalog";
import type { AgentType, CatalogItem } from "../../lib/api/types";
import {
  ADD_BUSY,
  ADD_SUBMIT,
  ADD_TITLE,
  CANCEL,
  LABEL_LABEL,
  LABEL_PLACEHOLDER,
  NO_ROLE,
  ROLE_LABEL,
  TYPE_LABEL,
} from "./texts";

const TYPES: AgentType[] = ["local", "remote"];
const FIELD = "w-full rounded-md border border-line bg-surface-input px-3 py-1.5 text-sm text-fg focus:border-accent";
const CAPTION = "mb-1 block text-xs font-medium text-fg-muted";

/** A new agent in the cloud service. Adding starts nothing: a local agent gets its daemon at its first Run. */
export function AddAgentDialog({ onClose }: { onClose(): void }) {
  const [type, setType] = useState<AgentType>("local");
  const [label, setLabel] = useState("");
  const [roleId, setRoleId] = useState("");
  const [roles, setRoles] = useState<CatalogItem[]>([]);
  // Closing does not cancel a request already sent: its answer still lands in the agents store.
  const { busy, error, run } = useBusyAction();

  useEffect(() => {
    let shown = true;
    catalogApi.roles().then(
      (items) => {
        if (shown) setRoles(Array.isArray(items) ? items : []);
      },
      () => {
        // Without the catalog the dialog simply offers no roles.
      },
    );
    return () => {
      shown = false;
    };
  }, []);

  const trimmed = label.trim();
  const chosenRole = roles.find((r) => r.id === roleId);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (trimmed === "" || busy) return;
    const role = type === "remote" && roleId !== "" ? roleId : undefined;
    if (await run(() => useAgentsStore.getState().create(type, trimmed, role))) onClose();
  };

  return (
    <ModalDialog title={ADD_TITLE} width={420} onClose={onClose}>
      <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
        <div>
          <span className={CAPTION}>{TYPE_LABEL}</span>
          <div className="flex gap-2">
            {TYPES.map((t) => (
              <button
                key={t}
                type="button"
                aria-pressed={type === t}
                onClick={() => setType(t)}
                className={`flex-1 rounded-md border px-3 py-1.5 text-sm capitalize ${
                  type === t ? "border-accent bg-accent/15 text-fg" : "border-line text-fg-muted hover:bg-surface-hover"
                }`}
              >
                {t}
              </button>
            ))}
          </div>
        </div>

        <label>
          <span className={CAPTION}>{LABEL_LABEL}</span>
          <input
            autoFocus
            className={FIELD}
            value={label}
            placeholder={LABEL_PLACEHOLDER[type]}
            onChange={(e) => setLabel(e.target.value)}
          />
        </label>

        {type === "remote" && roles.length > 0 && (
          <label>
            <span className={CAPTION}>{ROLE_LABEL}</span>
            <select className={FIELD} value={roleId} onChange={(e) => setRoleId(e.target.value)}>
              <option value="">{NO_ROLE}</option>
              {roles.map((r) => (
                <option key={r.id} value={r.id}>
                  {r.display_name || r.name}
                </option>
              ))}
            </select>
            {chosenRole && <p className="mt-1 text-xs text-fg-muted">{chosenRole.description}</p>}
          </label>
        )}

        {error !== null && <ErrorBanner message={error} />}

        <div className="flex justify-end gap-2">
          <button type="button" className={SECONDARY_BUTTON} onClick={onClose}>
            {CANCEL}
          </button>
          <button type="submit" className={PRIMARY_BUTTON} disabled={busy || trimmed === ""}>
            {busy ? ADD_BUSY : ADD_SUBMIT}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
