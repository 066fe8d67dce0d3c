import { secretsApi } from "../../lib/api/secrets";
import type { SecretSummary } from "../../lib/api/types";
import { loadInto, pageVisits } from "../../lib/async/pageVisits";
import { askConfirm } from "../../lib/dialogs/confirm";
import { errorText } from "../../lib/format/errorText";
import { credentialBundle } from "./credentialFields";
import { readSecretsPrefill } from "./prefill";
import { secretsInitialState, useSecretsStore } from "./secretsStore";
import { deleteQuestion, editingNotice, requestedNotice, savedNotice } from "./texts";

// The Secrets page's side effects: loading the stored bundles, saving and deleting. Every answer is
// checked against the visit (and, for the list, against newer loads) before it touches the page.

const set = useSecretsStore.setState;
const get = useSecretsStore.getState;
const visits = pageVisits();

/** Shows the page afresh: loads the list and fills the form from the window's query when it asks. */
export function startSecretsPage(href: string = window.location.href): () => void {
  const stop = visits.start();
  set(secretsInitialState());
  void loadSecrets();
  const prefill = readSecretsPrefill(href);
  if (prefill !== null) get().fillForm(prefill.service, prefill.fieldNames, requestedNotice(prefill.service));
  return stop;
}

/** The stored bundles: when shown, after each change, and by a failed load's Reload. */
export function loadSecrets(): Promise<void> {
  const flags = { loading: "loading", error: "listError", loaded: "loaded" } as const;
  return loadInto(set, visits.request("list"), flags, async () => ({
    stored: await secretsApi.list(),
  }));
}

export async function saveCredentials(): Promise<void> {
  const open = visits.during();
  const { service, rows, saving } = get();
  if (saving) return;
  set({ error: null });
  const bundle = credentialBundle(service, rows);
  if ("error" in bundle) {
    set({ error: bundle.error });
    return;
  }
  set({ saving: true });
  try {
    await secretsApi.upsert(bundle.service, bundle.service, bundle.fields);
    if (!open()) return;
    get().clearForm();
    set({ notice: savedNotice(bundle.service) });
    void loadSecrets();
  } catch (error) {
    if (open()) set({ error: errorText(error) });
  } finally {
    if (open()) set({ saving: false });
  }
}

/** Puts a stored bundle's field names into the form; every value must be typed again. */
export function replaceBundle(summary: SecretSummary): void {
  get().fillForm(summary.name, summary.field_names ?? [], editingNotice(summary.name));
}

export async function deleteBundle(name: string): Promise<void> {
  const open = visits.during();
  if (!(await askConfirm(deleteQuestion(name))) || !open()) return;
  try {
    await secretsApi.remove(name);
    if (open()) void loadSecrets();
  } catch (error) {
    if (open()) set({ error: errorText(error) });
  }
}
