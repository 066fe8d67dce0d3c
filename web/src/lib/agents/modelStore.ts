import { create } from "zustand";
import { readModels } from "../api/models";
import type { GatewayModel } from "../api/types";
import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { peekValidSessionToken } from "../settings/sessionToken";
import { readSelectedModel, removeSelectedModel, writeSelectedModel } from "../settings/storedKeys";

// The models the gateway offers the signed-in user and the one chosen in the chat bar, which both
// connection kinds send with each chat message.

interface ModelState {
  models: GatewayModel[];
  selectedModel: string | null;
  loading: boolean;
  fetchModels(): Promise<void>;
  selectModel(id: string): void;
  reset(): void;
}

export const useModelStore = create<ModelState>()((set) => ({
  models: [],
  selectedModel: null,
  loading: false,

  fetchModels: async () => {
    const config = readDaemonConfig();
    const base = config.gatewayUrl ? stripTrailingSlash(config.gatewayUrl) : "";
    const token = peekValidSessionToken() ?? (config.gatewayJwt || null);
    if (!base || !token) return;
    set({ loading: true });
    try {
      // A plain request on purpose: no product headers, and a 401 here must not sign anybody out.
      const res = await fetch(`${base}/v1/models`, { headers: { Authorization: `Bearer ${token}` } });
      if (!res.ok) return;
      const models = readModels(await res.json());
      if (models.length === 0) return;
      const stored = readSelectedModel();
      const selection = stored !== null && models.some((m) => m.id === stored) ? stored : models[0].id;
      writeSelectedModel(selection);
      set({ models, selectedModel: selection });
    } catch {
      // The picker simply keeps what it had.
    } finally {
      set({ loading: false });
    }
  },

  selectModel: (id) => {
    writeSelectedModel(id);
    set({ selectedModel: id });
  },

  reset: () => {
    removeSelectedModel();
    set({ models: [], selectedModel: null });
  },
}));
