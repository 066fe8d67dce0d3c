import { NO_FIELDS_TEXT, SERVICE_REQUIRED_TEXT, emptyValuesText } from "./texts";

export interface FieldRow {
  /** Keeps each row's inputs in place while rows are added and removed. */
  id: number;
  name: string;
  value: string;
}

export type CredentialBundle = { service: string; fields: Record<string, string> } | { error: string };

/**
 * What "Save credentials" sends, or the text that stops it. Rows without a name are skipped; a later row
 * with the same name wins. A named field without a value is refused: the gateway replaces the whole
 * bundle, so it would store an empty value in place of the real one.
 */
export function credentialBundle(service: string, rows: readonly FieldRow[]): CredentialBundle {
  const name = service.trim();
  if (name === "") return { error: SERVICE_REQUIRED_TEXT };
  // A map, so any typed name (even "__proto__") becomes a field of its own.
  const fields = new Map<string, string>();
  for (const row of rows) {
    const field = row.name.trim();
    if (field !== "") fields.set(field, row.value);
  }
  if (fields.size === 0) return { error: NO_FIELDS_TEXT };
  const empty = [...fields].filter(([, value]) => value === "").map(([field]) => field);
  if (empty.length > 0) return { error: emptyValuesText(empty) };
  return { service: name, fields: Object.fromEntries(fields) };
}
