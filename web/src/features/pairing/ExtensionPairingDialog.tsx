import { useCallback, useId } from "react";
import { Globe, X } from "lucide-react";
import { Modal } from "../../components/Modal";
import { usePairingStore } from "../../lib/agents/pairingStore";

const PAIRING_TITLE = "Allow Chrome extension?";
const EXTENSION_NAME = "Zideve Browser Control";
const PAIRING_NOTE =
  "Only approve if you just installed or reconnected the extension. It stays revocable any time from the extension's Disconnect button.";
const DENY = "Deny";
const ALLOW = "Allow";
const CLOSE_AS_DENY = "Close (deny)";

/** Asks the user to allow or deny a browser extension's pairing with the local agent. */
export function ExtensionPairingDialog() {
  const pending = usePairingStore((s) => s.pending);
  const titleId = useId();
  // Leaving the question counts as a refusal: an extension gets access only by an explicit Allow.
  const deny = useCallback(() => usePairingStore.getState().pending?.respond(false), []);

  if (pending === null) return null;
  return (
    <Modal
      onCancel={deny}
      backdropClassName="fixed inset-0 z-[70] flex items-center justify-center bg-black/60 p-4"
      labelledBy={titleId}
      className="w-full max-w-sm overflow-hidden rounded-xl border border-line bg-surface-raised shadow-2xl"
    >
      <div className="flex items-center gap-2 border-b border-line bg-surface-overlay px-4 py-3">
        <Globe size={16} strokeWidth={2} color="#0078d4" />
        <h2 id={titleId} className="flex-1 text-[13px] font-semibold text-fg">
          {PAIRING_TITLE}
        </h2>
        <button
          type="button"
          title={CLOSE_AS_DENY}
          aria-label={CLOSE_AS_DENY}
          className="rounded text-fg-muted hover:bg-surface-hover hover:text-fg"
          onClick={deny}
        >
          <X size={14} />
        </button>
      </div>
      <div className="space-y-2 px-4 py-3">
        <p className="text-xs text-fg-secondary" data-testid="pairing-text">
          The <span className="text-cat-lightblue">{EXTENSION_NAME}</span> extension
          {pending.version ? ` v${pending.version}` : ""} wants to let this device's local agent read and drive your
          <span className="text-fg"> real Chrome</span> — your tabs, logins, and pages.
        </p>
        <p className="text-[11px] text-fg-muted">{PAIRING_NOTE}</p>
      </div>
      <div className="flex justify-end gap-2 border-t border-line bg-surface-overlay px-4 py-3">
        <button
          type="button"
          className="rounded-md border border-danger-line-subtle bg-danger-bg-subtle px-3 py-1 text-xs text-danger hover:bg-danger-bg-hover hover:text-danger-hover"
          onClick={() => pending.respond(false)}
        >
          {DENY}
        </button>
        <button
          type="button"
          className="rounded-md border border-accent bg-accent px-3 py-1 text-xs text-fg-on-accent hover:bg-accent-hover"
          onClick={() => pending.respond(true)}
        >
          {ALLOW}
        </button>
      </div>
    </Modal>
  );
}
