// Texts of the Secrets page, as the user sees them.

export const TITLE = "Secrets";
export const INTRO =
  "Store credentials your agents need (e.g. email IMAP/SMTP). Values are encrypted in the gateway and injected into tools at run time — they are never shown to the AI model.";
export const SERVICE_LABEL = "Service";
export const SERVICE_PLACEHOLDER = "gmail";
export const SERVICE_HINT =
  "Match the service/skill name. Field names should match the service's declared env vars (e.g. IMAP_HOST, IMAP_PASSWORD).";
export const FIELDS_LABEL = "Fields";
export const FIELD_NAME_PLACEHOLDER = "IMAP_PASSWORD";
export const FIELD_VALUE_PLACEHOLDER = "value";
export const REMOVE_FIELD_TEXT = "✕";
export const REMOVE_FIELD_TIP = "Remove field";
export const ADD_FIELD_TEXT = "+ Add field";
export const SAVE_TEXT = "Save credentials";
export const SAVING_TEXT = "Saving…";
export const CLEAR_TEXT = "Clear";
export const STORED_HEADING = "Stored";
export const LOADING_TEXT = "Loading…";
export const EMPTY_TEXT = "No credentials stored yet.";
export const NO_FIELD_NAMES = "—";
export const REPLACE_TEXT = "Replace";
export const DELETE_TEXT = "Delete";

export const SERVICE_REQUIRED_TEXT = 'Service name is required (e.g. "gmail").';
export const NO_FIELDS_TEXT = "Add at least one field with a name and value.";
/** A save replaces the whole bundle, so an empty value would wipe what is stored under that name. */
export const emptyValuesText = (names: readonly string[]) =>
  "Enter a value for " + names.join(", ") + " — saving replaces every stored value, so none may be left empty.";

export const requestedNotice = (service: string) =>
  "An agent requested " +
  (service || "credentials") +
  ". Enter the values below — they go straight to the gateway and are never seen by the model.";
export const editingNotice = (name: string) =>
  'Editing "' + name + '" — re-enter all values to replace the stored bundle.';
export const savedNotice = (service: string) => 'Saved credentials for "' + service + '".';
export const deleteQuestion = (name: string) => 'Delete stored credentials for "' + name + '"?';
