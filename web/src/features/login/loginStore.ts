import { create } from "zustand";
import type { ProviderId } from "../../lib/auth/providers";

/** The sign-in screen's state while it is shown; reset each time the screen appears. */
export interface LoginState {
  email: string;
  password: string;
  error: string | null;
  busy: boolean;
  providers: ProviderId[];
  pendingProvider: ProviderId | null;
  setEmail(email: string): void;
  setPassword(password: string): void;
}

export const LOGIN_INITIAL = {
  email: "",
  password: "",
  error: null,
  busy: false,
  providers: [],
  pendingProvider: null,
} satisfies Partial<LoginState>;

export const useLoginStore = create<LoginState>()((set) => ({
  ...LOGIN_INITIAL,
  setEmail: (email) => set({ email }),
  setPassword: (password) => set({ password }),
}));
