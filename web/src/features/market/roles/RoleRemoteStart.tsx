import { ErrorLine } from "../../../components/ErrorBanner";
import { useState } from "react";
import { errorText } from "../../../lib/format/errorText";
import { useBusySet } from "../useBusySet";
import { promptBeforeStart, quotaSentence, startRoleAgent, type QuotaPrompt } from "./roleStart";
import type { CatalogItem } from "../../../lib/api/types";

const REMOTE_START_LABEL = "Start remote agent with this role";
const REMOTE_START_NOTE = "Creates a remote agent with this role's instructions in its system prompt.";

/** The catalog detail panel's remote start of a role, with its own quota prompt and error. */
export function RoleRemoteStart({ item }: { item: CatalogItem }) {
  const { busy, begin, end } = useBusySet();
  const [error, setError] = useState<string | null>(null);
  const [quota, setQuota] = useState<QuotaPrompt | null>(null);
  const starting = busy.has(item.id);

  const start = async (checkFirst: boolean) => {
    if (!begin(item.id)) return;
    setError(null);
    try {
      if (checkFirst) {
        const over = await promptBeforeStart();
        if (over !== null) {
          setQuota(over);
          return;
        }
      }
      await startRoleAgent(item);
      setQuota(null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      end(item.id);
    }
  };

  const button = "rounded-md px-3 py-1.5 text-sm font-medium disabled:cursor-wait disabled:opacity-60";
  return (
    <div className="flex flex-col gap-1.5" data-testid="role-remote-start">
      {quota === null ? (
        <button
          type="button"
          disabled={starting}
          onClick={() => void start(true)}
          className={`${button} w-full bg-accent text-fg-on-accent hover:bg-accent-hover`}
        >
          {starting ? "Starting…" : REMOTE_START_LABEL}
        </button>
      ) : (
        <>
          <p className="text-xs text-fg-secondary">{quotaSentence(quota)}</p>
          <div className="flex gap-2">
            <button
              type="button"
              onClick={() => setQuota(null)}
              className={`${button} flex-1 border border-line text-fg`}
            >
              Cancel
            </button>
            <button
              type="button"
              disabled={starting}
              onClick={() => void start(false)}
              className={`${button} flex-1 bg-accent text-fg-on-accent hover:bg-accent-hover`}
            >
              {starting ? "Starting…" : "Start anyway"}
            </button>
          </div>
        </>
      )}
      {error !== null && <ErrorLine message={error} />}
      {quota === null && <p className="text-center text-xs text-fg-muted">{REMOTE_START_NOTE}</p>}
    </div>
  );
}
