import { useEffect, useRef } from "react";
import { ErrorBanner } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import { deleteBundle, loadSecrets, replaceBundle, saveCredentials, startSecretsPage } from "./secretsController";
import { useSecretsStore } from "./secretsStore";
import {
  ADD_FIELD_TEXT,
  CLEAR_TEXT,
  DELETE_TEXT,
  EMPTY_TEXT,
  FIELDS_LABEL,
  FIELD_NAME_PLACEHOLDER,
  FIELD_VALUE_PLACEHOLDER,
  INTRO,
  LOADING_TEXT,
  NO_FIELD_NAMES,
  REMOVE_FIELD_TEXT,
  REMOVE_FIELD_TIP,
  REPLACE_TEXT,
  SAVE_TEXT,
  SAVING_TEXT,
  SERVICE_HINT,
  SERVICE_LABEL,
  SERVICE_PLACEHOLDER,
  STORED_HEADING,
  TITLE,
} from "./texts";

const INPUT = "rounded-md border border-line bg-surface-input px-2 py-1.5 text-sm text-fg focus:border-accent";
const BUTTON = "rounded-md border border-line px-3 py-1.5 text-sm text-fg hover:bg-surface-hover disabled:opacity-50";

/** Credentials for agents' tools, kept encrypted by the gateway; only names come back. */
export function SecretsPage() {
  const top = useRef<HTMLDivElement>(null);
  useEffect(() => startSecretsPage(), []);

  const notice = useSecretsStore((s) => s.notice);
  const error = useSecretsStore((s) => s.error);
  const saving = useSecretsStore((s) => s.saving);

  return (
    <div ref={top} className="flex max-w-2xl flex-col gap-4 text-fg">
      <div>
        <h1 className="text-lg font-semibold">{TITLE}</h1>
        <p className="mt-1 text-sm text-fg-muted">{INTRO}</p>
      </div>

      {notice !== null && (
        <div role="status" className="rounded-md border border-accent bg-accent/10 px-3 py-2 text-sm">
          {notice}
        </div>
      )}
      {error !== null && <ErrorBanner message={error} />}

      <form
        className="flex flex-col gap-3 rounded-lg border border-line bg-surface-raised p-4"
        onSubmit={(e) => {
          e.preventDefault();
          void saveCredentials();
        }}
      >
        <ServiceField />
        <FieldRows />
        <div className="flex gap-2">
          <button
            type="submit"
            disabled={saving}
            className="rounded-md bg-accent px-3 py-1.5 text-sm text-fg-on-accent hover:bg-accent-hover disabled:opacity-50"
          >
            {saving ? SAVING_TEXT : SAVE_TEXT}
          </button>
          <button type="button" onClick={() => useSecretsStore.getState().clearForm()} className={BUTTON}>
            {CLEAR_TEXT}
          </button>
        </div>
      </form>

      <StoredList onReplace={() => top.current?.scrollIntoView?.({ behavior: "smooth", block: "start" })} />
    </div>
  );
}

function ServiceField() {
  const service = useSecretsStore((s) => s.service);
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="font-medium">{SERVICE_LABEL}</span>
      <input
        value={service}
        placeholder={SERVICE_PLACEHOLDER}
        autoComplete="off"
        onChange={(e) => useSecretsStore.getState().setService(e.target.value)}
        className={INPUT}
      />
      <span className="text-xs text-fg-muted">{SERVICE_HINT}</span>
    </label>
  );
}

function FieldRows() {
  const rows = useSecretsStore((s) => s.rows);
  const store = useSecretsStore.getState;
  return (
    <div className="flex flex-col gap-2 text-sm">
      <span className="font-medium">{FIELDS_LABEL}</span>
      {rows.map((row) => (
        <div key={row.id} className="flex gap-2" data-testid="secret-field">
          <input
            value={row.name}
            placeholder={FIELD_NAME_PLACEHOLDER}
            autoComplete="off"
            onChange={(e) => store().setRowName(row.id, e.target.value)}
            className={`${INPUT} w-1/2 font-mono`}
          />
          <input
            type="password"
            value={row.value}
            placeholder={FIELD_VALUE_PLACEHOLDER}
            autoComplete="new-password"
            onChange={(e) => store().setRowValue(row.id, e.target.value)}
            className={`${INPUT} min-w-0 flex-1`}
          />
          <button
            type="button"
            title={REMOVE_FIELD_TIP}
            aria-label={REMOVE_FIELD_TIP}
            disabled={rows.length <= 1}
            onClick={() => store().removeRow(row.id)}
            className="px-2 text-fg-muted hover:text-danger disabled:opacity-40 disabled:hover:text-fg-muted"
          >
            {REMOVE_FIELD_TEXT}
          </button>
        </div>
      ))}
      <button
        type="button"
        onClick={() => store().addRow()}
        className="self-start text-sm text-link hover:text-link-hover"
      >
        {ADD_FIELD_TEXT}
      </button>
    </div>
  );
}

function StoredList({ onReplace }: { onReplace(): void }) {
  const loading = useSecretsStore((s) => s.loading);
  const loaded = useSecretsStore((s) => s.loaded);
  const error = useSecretsStore((s) => s.listError);
  const stored = useSecretsStore((s) => s.stored);
  const loadingLine = <p className="text-sm text-fg-muted">{LOADING_TEXT}</p>;
  return (
    <section className="flex flex-col gap-2">
      <h2 className="text-sm font-semibold">{STORED_HEADING}</h2>
      <LoadedContent state={{ loaded, loading, error }} onReload={() => void loadSecrets()} pending={loadingLine}>
        {error !== null && <ErrorBanner message={error} />}
        {loading ? (
          loadingLine
        ) : stored.length === 0 ? (
          <p className="text-sm text-fg-muted">{EMPTY_TEXT}</p>
        ) : (
          <ul className="flex flex-col divide-y divide-line rounded-lg border border-line bg-surface-raised">
            {stored.map((summary) => (
              <li
                key={summary.name}
                className="flex flex-wrap items-center gap-x-3 gap-y-2 px-4 py-2 text-sm"
                data-testid="stored-secret"
              >
                {/* The buttons drop below the names when the column is too narrow for both; the field names
                  wrap rather than being cut, as they are what the user checks before replacing. */}
                <div className="flex min-w-[10rem] flex-1 items-baseline gap-3">
                  <span className="min-w-0 font-medium wrap-anywhere">{summary.name}</span>
                  <span className="min-w-0 flex-1 break-words font-mono text-xs text-fg-muted">
                    {summary.field_names?.length ? summary.field_names.join(", ") : NO_FIELD_NAMES}
                  </span>
                </div>
                <div className="ml-auto flex shrink-0 gap-2">
                  <button
                    type="button"
                    onClick={() => {
                      replaceBundle(summary);
                      onReplace();
                    }}
                    className={BUTTON}
                  >
                    {REPLACE_TEXT}
                  </button>
                  <button
                    type="button"
                    onClick={() => void deleteBundle(summary.name)}
                    className={`${BUTTON} hover:text-danger`}
                  >
                    {DELETE_TEXT}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </LoadedContent>
    </section>
  );
}
