import { beginBrowserSignIn, cancelBrowserSignIn, redeemSignInCode } from "../../lib/auth/browserSignIn";
import { parseSignInCallback } from "../../lib/auth/callback";
import { passwordSignIn } from "../../lib/auth/passwordSignIn";
import { DEFAULT_PROVIDERS, fetchSignInProviders, reduceProviders, type ProviderId } from "../../lib/auth/providers";
import { useModelStore } from "../../lib/agents/modelStore";
import { listenBridge, isDesktop } from "../../lib/desktop/bridge";
import { openExternal } from "../../lib/desktop/commands";
import { errorText } from "../../lib/format/errorText";
import { BUILTIN_GATEWAY_URL } from "../../lib/gateway/origins";
import { updateDaemonConfig } from "../../lib/settings/daemonConfig";
import { readProviderCache } from "../../lib/settings/storedKeys";
import { LOGIN_INITIAL, useLoginStore } from "./loginStore";

// The sign-in screen's side effects: the provider list, the deep-link listener, the two ways to sign in.

export const DEEP_LINK_EVENT = "deep-link://new-url";
export const FIELDS_REQUIRED_TEXT = "Email and password are required.";
export const LOGIN_FAILED_TEXT = "Login failed";
export const SIGN_IN_FAILED_TEXT = "Sign-in failed";

const set = useLoginStore.setState;

/** Inside the shell: the cached list for the built-in gateway, else the defaults. Outside: none. */
function initialProviders(): ProviderId[] {
  if (!isDesktop()) return [];
  return reduceProviders(readProviderCache(BUILTIN_GATEWAY_URL) ?? DEFAULT_PROVIDERS);
}

/** Marks the client configured, waits for the model list, then tells the app root. */
async function finishSignIn(onLogin: () => void): Promise<void> {
  updateDaemonConfig({ configured: true });
  await useModelStore.getState().fetchModels();
  onLogin();
}

/** One deep-link event: the first URL that is a sign-in callback decides; the rest are ignored. */
export async function handleDeepLinkUrls(urls: readonly string[], onLogin: () => void): Promise<void> {
  for (const url of urls) {
    const callback = parseSignInCallback(url);
    if (callback === null) continue;
    if ("error" in callback) {
      set({ pendingProvider: null, error: callback.error });
      return;
    }
    try {
      await redeemSignInCode(callback.code);
      await finishSignIn(onLogin);
    } catch (error) {
      set({ pendingProvider: null, error: errorText(error, SIGN_IN_FAILED_TEXT) });
    }
    return;
  }
}

/**
 * Shows the screen afresh. Inside the shell it also asks the gateway for its providers and listens for
 * sign-in callbacks until the returned function is called.
 */
export function startLoginScreen(onLogin: () => void): () => void {
  set({ ...LOGIN_INITIAL, providers: initialProviders() });
  if (!isDesktop()) return () => {};

  let live = true;
  void fetchSignInProviders(BUILTIN_GATEWAY_URL).then((providers) => {
    if (live && providers !== null) set({ providers: reduceProviders(providers) });
  });
  let unlisten: (() => void) | null = null;
  void listenBridge<string[]>(DEEP_LINK_EVENT, (urls) => {
    if (live && Array.isArray(urls)) void handleDeepLinkUrls(urls, onLogin);
  }).then(
    (stop) => {
      if (live) unlisten = stop;
      else stop();
    },
    () => {
      // Without the listener only the password form signs in.
    },
  );
  return () => {
    live = false;
    unlisten?.();
  };
}

/** Opens the provider's sign-in in the system browser; the answer comes back as a deep link. */
export async function startProviderSignIn(provider: ProviderId): Promise<void> {
  set({ error: null, pendingProvider: provider });
  try {
    await openExternal(await beginBrowserSignIn(provider));
  } catch (error) {
    set({ pendingProvider: null, error: errorText(error, SIGN_IN_FAILED_TEXT) });
  }
}

export function cancelProviderSignIn(): void {
  cancelBrowserSignIn();
  set({ pendingProvider: null });
}

/** The form's submit, after the web view's own validation. */
export async function submitPasswordSignIn(onLogin: () => void): Promise<void> {
  const { email, password, busy } = useLoginStore.getState();
  if (busy) return;
  const trimmed = email.trim();
  if (trimmed === "" || password === "") {
    set({ error: FIELDS_REQUIRED_TEXT });
    return;
  }
  set({ error: null, busy: true });
  try {
    await passwordSignIn(BUILTIN_GATEWAY_URL, trimmed, password);
    await finishSignIn(onLogin);
  } catch (error) {
    set({ error: errorText(error, LOGIN_FAILED_TEXT) });
  } finally {
    set({ busy: false });
  }
}
