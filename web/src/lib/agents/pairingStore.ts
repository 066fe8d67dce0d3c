import { create } from "zustand";

/** A browser extension's request to pair with this device's local daemon. */
export interface PairingRequest {
  pairingId: string;
  browser?: string;
  version?: string;
  /** Sends the answer through the connection that delivered the request. */
  respond(approved: boolean): void;
}

interface PairingState {
  pending: PairingRequest | null;
  /** A newer request replaces an unanswered older one. */
  request(request: PairingRequest): void;
  /** Withdraws the pending request only when it has this id. */
  cancel(pairingId: string): void;
  clear(): void;
}

export const usePairingStore = create<PairingState>()((set) => ({
  pending: null,
  request: (request) => set({ pending: request }),
  cancel: (pairingId) => set((s) => (s.pending?.pairingId === pairingId ? { pending: null } : s)),
  clear: () => set({ pending: null }),
}));
