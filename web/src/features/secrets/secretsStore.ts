import { create } from "zustand";
import type { SecretSummary } from "../../lib/api/types";
import type { FieldRow } from "./credentialFields";

// The Secrets page's state while it is shown; `startSecretsPage` resets it at every visit.

export interface SecretsState {
  stored: SecretSummary[];
  loading: boolean;
  /** The list arrived this visit: until then "none stored" would be a guess. */
  loaded: boolean;
  /** Why the list could not be loaded, shown where the list goes. */
  listError: string | null;
  /** A refused or failed save or deletion. */
  error: string | null;
  saving: boolean;
  notice: string | null;
  service: string;
  rows: FieldRow[];
  setService(service: string): void;
  setRowName(id: number, name: string): void;
  setRowValue(id: number, value: string): void;
  addRow(): void;
  removeRow(id: number): void;
  /** Empties the form and the notice; the error stays. */
  clearForm(): void;
  /** The service and one empty-valued row per field name (one empty row when none is given). */
  fillForm(service: string, fieldNames: readonly string[], notice: string): void;
}

let nextRowId = 1;
const row = (name = ""): FieldRow => ({ id: nextRowId++, name, value: "" });

export const secretsInitialState = () => ({
  stored: [] as SecretSummary[],
  loading: true,
  loaded: false,
  listError: null as string | null,
  error: null as string | null,
  saving: false,
  notice: null as string | null,
  service: "",
  rows: [row()],
});

export const useSecretsStore = create<SecretsState>()((set) => ({
  ...secretsInitialState(),
  setService: (service) => set({ service }),
  setRowName: (id, name) => set((s) => ({ rows: s.rows.map((r) => (r.id === id ? { ...r, name } : r)) })),
  setRowValue: (id, value) => set((s) => ({ rows: s.rows.map((r) => (r.id === id ? { ...r, value } : r)) })),
  addRow: () => set((s) => ({ rows: [...s.rows, row()] })),
  removeRow: (id) => set((s) => (s.rows.length > 1 ? { rows: s.rows.filter((r) => r.id !== id) } : s)),
  clearForm: () => set({ service: "", rows: [row()], notice: null }),
  fillForm: (service, fieldNames, notice) =>
    set({ service, rows: fieldNames.length > 0 ? fieldNames.map((name) => row(name)) : [row()], notice }),
}));
