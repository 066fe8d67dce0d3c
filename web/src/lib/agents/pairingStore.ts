import { create } from "zustand";

/** A browser extension's request to pair with this device's local daemon. */
interface PairingRequest {
  pairingId: string;
  browser?: string;
  version?: string;
  /** Sends the answer through the connection that delivered the request. */
  respond(approved: boolean): void;
}

interface PairingState {
  pending: PairingRequest | null;
  /**
   * A newer request replaces an unanswered older one, which is denied: the dialog shows one request, and
   * none may be left without an answer.
   */
  request(request: PairingRequest): void;
  /** Withdraws the pending request only when it has this id (answered, or withdrawn by the daemon). */
  cancel(pairingId: string): void;
}

export const usePairingStore = create<PairingState>()((set, get) => ({
  pending: null,
  request: (request) => {
    const replaced = get().pending;
    set({ pending: request });
    if (replaced !== null && replaced.pairingId !== request.pairingId) replaced.respond(false);
  },
  cancel: (pairingId) => set((s) => (s.pending?.pairingId === pairingId ? { pending: null } : s)),
}));
