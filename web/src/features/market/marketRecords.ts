import type { CatalogItem, Connector, InstalledService, SkillManifestEntry } from "../../lib/api/types";

// The catalog, the connector list and the skill library arrive from the cloud service as JSON that the
// page cannot trust to hold the shapes it reads. Each record is converted once, as it arrives, into one
// that the views can draw without checks: texts are texts, lists are lists, and a value outside its
// range counts as absent. Entries without a usable id or name are dropped (nothing could address them).

type Nullable = "long_description" | "transport" | "author" | "author_url" | "changelog" | "bundled" | "download_url";

/**
 * A catalog item as the Market draws it: every field that may be missing is present as null, and a
 * rating outside 0–5, or none, is null too.
 */
export type MarketItem = Omit<CatalogItem, "rating" | Nullable> & {
  [K in Nullable]-?: Exclude<CatalogItem[K], undefined>;
} & {
  rating: number | null;
};

type Raw = Record<string, unknown>;

const isRecord = (v: unknown): v is Raw => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v : "");
const optionalText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((t): t is string => typeof t === "string") : []);
const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0);
const listOf = (v: unknown): Raw[] => (Array.isArray(v) ? v.filter(isRecord) : []);

/** The first entry of each key (the lists are keyed by it when drawn). */
function firstOfEach(list: Raw[], key: string): Raw[] {
  const seen = new Set<string>();
  return list.filter((r) => {
    const k = text(r[key]);
    if (k === "" || seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}

function rating(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= 5 ? v : null;
}

function oneOf<T extends string>(v: unknown, allowed: readonly T[]): T | undefined {
  return allowed.find((a) => a === v);
}

export function toMarketItems(raw: unknown): MarketItem[] {
  return firstOfEach(
    listOf(raw).filter((r) => text(r.name) !== ""),
    "id",
  ).map((r) => ({
    id: text(r.id),
    name: text(r.name),
    display_name: text(r.display_name),
    description: text(r.description),
    long_description: optionalText(r.long_description),
    type: text(r.type) as CatalogItem["type"],
    service_scope: oneOf(r.service_scope, ["local", "remote"] as const),
    transport: optionalText(r.transport),
    author: optionalText(r.author),
    author_url: optionalText(r.author_url),
    rating: rating(r.rating),
    install_count: count(r.install_count),
    tags: texts(r.tags),
    version: text(r.version),
    changelog: optionalText(r.changelog),
    bundled: isRecord(r.bundled) ? { skills: texts(r.bundled.skills), services: texts(r.bundled.services) } : null,
    download_url: optionalText(r.download_url),
    package_format: oneOf(r.package_format, ["bundle", "single"] as const),
  }));
}

export function toInstalledServices(raw: unknown): InstalledService[] {
  return listOf(raw)
    .filter((r) => text(r.id) !== "")
    .map((r) => ({ id: text(r.id), catalog_item_id: text(r.catalog_item_id) }));
}

export function toLibraryEntries(raw: unknown): SkillManifestEntry[] {
  return firstOfEach(listOf(raw), "name").map((r) => ({
    name: text(r.name),
    description: text(r.description),
    version: text(r.version),
    size: count(r.size),
    updated_at: text(r.updated_at),
  }));
}

export function toConnectors(raw: unknown): Connector[] {
  return firstOfEach(listOf(raw), "name").map((r) => ({
    name: text(r.name),
    display_name: text(r.display_name),
    description: text(r.description),
    category: text(r.category),
    auth_kind: text(r.auth_kind),
    status: text(r.status),
  }));
}
