import { BROWSER_HEADLESS_KEY, LOCAL_AGENT_ID_KEY, OAUTH_PROVIDERS_KEY, SELECTED_MODEL_KEY } from "./keys";

// Readers and writers of the plain stored keys. Writes let storage errors through unless noted.

export function readLocalAgentId(): string | null {
  return localStorage.getItem(LOCAL_AGENT_ID_KEY) || null;
}
export function writeLocalAgentId(id: string): void {
  localStorage.setItem(LOCAL_AGENT_ID_KEY, id);
}
export function removeLocalAgentId(): void {
  localStorage.removeItem(LOCAL_AGENT_ID_KEY);
}

export function readSelectedModel(): string | null {
  return localStorage.getItem(SELECTED_MODEL_KEY);
}
export function writeSelectedModel(id: string): void {
  localStorage.setItem(SELECTED_MODEL_KEY, id);
}
export function removeSelectedModel(): void {
  localStorage.removeItem(SELECTED_MODEL_KEY);
}

/** Only the Settings switch's first position: "true" means the browser window is hidden. */
export function readBrowserHeadless(): boolean {
  return localStorage.getItem(BROWSER_HEADLESS_KEY) === "true";
}
export function writeBrowserHeadless(headless: boolean): void {
  localStorage.setItem(BROWSER_HEADLESS_KEY, headless ? "true" : "false");
}

/**
 * The cached sign-in providers, used only when cached for exactly this origin. Entries that are not texts
 * are dropped; anything unreadable counts as no cache.
 */
export function readProviderCache(origin: string): string[] | null {
  try {
    const text = localStorage.getItem(OAUTH_PROVIDERS_KEY);
    if (text === null) return null;
    const cache: unknown = JSON.parse(text);
    if (cache === null || typeof cache !== "object") return null;
    const { gatewayUrl, providers } = cache as { gatewayUrl?: unknown; providers?: unknown };
    if (gatewayUrl !== origin || !Array.isArray(providers)) return null;
    return providers.filter((p): p is string => typeof p === "string");
  } catch {
    return null;
  }
}

/** A failed write of the cache is not worth a failure: the list is fetched again next time. */
export function writeProviderCache(origin: string, providers: string[]): void {
  try {
    localStorage.setItem(OAUTH_PROVIDERS_KEY, JSON.stringify({ gatewayUrl: origin, providers }));
  } catch {
    // ignored
  }
}
