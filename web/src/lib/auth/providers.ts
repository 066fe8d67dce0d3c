import { stripTrailingSlash } from "../gateway/origins";
import { writeProviderCache } from "../settings/storedKeys";

/** The identity providers this client knows, in display order. */
const KNOWN_PROVIDERS = ["google", "microsoft", "github", "apple"] as const;
export type ProviderId = (typeof KNOWN_PROVIDERS)[number];

export const PROVIDER_NAMES: Readonly<Record<ProviderId, string>> = Object.freeze({
  google: "Google",
  microsoft: "Microsoft",
  github: "GitHub",
  apple: "Apple",
});

export const DEFAULT_PROVIDERS: readonly ProviderId[] = KNOWN_PROVIDERS;

const PROVIDER_TRY_TIMEOUT_MS = 8_000;
const PROVIDER_TRIES = 2;

/** Keeps the known ids only, in the known order, whatever order or extras the gateway sends. */
export function reduceProviders(ids: readonly unknown[]): ProviderId[] {
  return KNOWN_PROVIDERS.filter((id) => ids.includes(id));
}

async function tryFetchProviders(url: string): Promise<string[] | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROVIDER_TRY_TIMEOUT_MS);
  try {
    const response = await fetch(url, { signal: controller.signal });
    if (!response.ok) return null;
    const answer = (await response.json()) as { providers?: unknown } | null;
    const providers = answer?.providers;
    if (!Array.isArray(providers)) return null;
    return providers.filter((p): p is string => typeof p === "string");
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The provider ids the gateway offers, cached for the next start; null after two failed tries (the cache
 * is then left as it was). Never raises.
 */
export async function fetchSignInProviders(origin: string): Promise<string[] | null> {
  const url = stripTrailingSlash(origin) + "/auth/oauth/providers";
  for (let i = 0; i < PROVIDER_TRIES; i++) {
    const providers = await tryFetchProviders(url);
    if (providers !== null) {
      writeProviderCache(origin, providers);
      return providers;
    }
  }
  return null;
}
