import { create } from "zustand";
import { isDesktop } from "../desktop/bridge";
import { errorText } from "../format/errorText";
import {
  checkUpdate,
  downloadAndInstall,
  restartApp,
  undoneVersion,
  type AvailableUpdate,
  type DownloadEvent,
} from "./updater";

export type UpdatePhase = "idle" | "checking" | "uptodate" | "available" | "downloading" | "ready" | "error";

interface UpdateState {
  phase: UpdatePhase;
  /** Download progress in whole per cent, never above 100. */
  progress: number;
  newVersion: string | null;
  /** Why the last download or installation failed (the banner says it). */
  failure: string | null;
  /** Why the last check failed, silent or not (the Account menu says it under "Check failed"); none when the failure had no text. */
  checkFailure: string | null;
  /**
   * The version an update installed and then undid because it could not start (never offered again in
   * this run); null when none was, undefined until the shell has been asked.
   */
  undone: string | null | undefined;
  /** Whether the banner says that `undone` was undone (until dismissed). */
  undoneNotice: boolean;
  readUndone(): Promise<void>;
  dismissUndone(): void;
  checkForUpdate(options?: { silent?: boolean }): Promise<void>;
  downloadAndRestart(): Promise<void>;
  reset(): void;
}

export const UPDATE_FAILED = "Update failed";

// The update the last check found; kept outside the store because nothing draws it.
let pendingUpdate: AvailableUpdate | null = null;

/** Per cent of `received` out of `total`, halves rounded up; 0 while the length is unknown. */
export function downloadPercent(received: number, total: number): number {
  if (total <= 0) return 0;
  // A server may send more than it announced; the bar never runs past its end.
  return Math.min(100, Math.round((received / total) * 100));
}

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  phase: "idle",
  progress: 0,
  newVersion: null,
  failure: null,
  checkFailure: null,
  undone: undefined,
  undoneNotice: false,

  readUndone: async () => {
    if (!isDesktop() || get().undone !== undefined) return;
    try {
      const version = await undoneVersion();
      set({ undone: version, undoneNotice: version !== null });
    } catch {
      set({ undone: null });
    }
  },

  dismissUndone: () => set({ undoneNotice: false }),

  checkForUpdate: async ({ silent = false } = {}) => {
    const { phase } = get();
    if (!isDesktop() || phase === "checking" || phase === "downloading") return;
    set({ phase: "checking", failure: null, checkFailure: null });
    try {
      await get().readUndone();
      const found = await checkUpdate();
      // A version that was installed and could not start is not offered again.
      const update = found !== null && found.version === get().undone ? null : found;
      pendingUpdate = update;
      if (update !== null) set({ phase: "available", newVersion: update.version });
      else set({ phase: silent ? "idle" : "uptodate" });
    } catch (e) {
      // Kept for the Account menu only: a silent check at start-up pops nothing up.
      set({ phase: "error", checkFailure: errorText(e) || null });
    }
  },

  downloadAndRestart: async () => {
    if (pendingUpdate === null) return;
    set({ phase: "downloading", progress: 0, failure: null });
    let received = 0;
    let total = 0;
    const onEvent = (e: DownloadEvent) => {
      switch (e.event) {
        case "Started":
          total = e.data.contentLength ?? 0;
          return;
        case "Progress":
          received += e.data.chunkLength;
          set({ progress: downloadPercent(received, total) });
          return;
        case "Finished":
          set({ progress: 100 });
      }
    };
    try {
      await downloadAndInstall(onEvent);
      set({ phase: "ready" });
      await restartApp();
    } catch (e) {
      // The installed executable is untouched unless the whole update verified; say what stopped it.
      set({ phase: "error", failure: errorText(e, UPDATE_FAILED) });
    }
  },

  reset: () => set({ phase: "idle", progress: 0, newVersion: null, failure: null, checkFailure: null }),
}));
