import { GatewayClient } from "../gateway/client";
import {
  count,
  field,
  finite,
  firstOfEach,
  isRecord,
  oneOf,
  optionalText,
  readList,
  text,
  texts,
  type RawRecord,
} from "./readRecord";
import type { CatalogItem, InstalledService } from "./types";
import { pathSegment } from "./pathSegment";

/** A rating the stars can show: 0 to 5, else none. */
function rating(v: unknown): number | null {
  const n = finite(v);
  return n !== null && n >= 0 && n <= 5 ? n : null;
}

/** A catalog item; without an id or a name nothing could address it. */
function readCatalogItem(r: RawRecord): CatalogItem | null {
  const id = text(r.id);
  const name = text(r.name);
  if (id === "" || name === "") return null;
  return {
    id,
    name,
    display_name: text(r.display_name),
    description: text(r.description),
    long_description: optionalText(r.long_description),
    type: text(r.type) as CatalogItem["type"],
    service_scope: oneOf(r.service_scope, ["local", "remote"] as const),
    transport: optionalText(r.transport),
    author: optionalText(r.author),
    author_url: optionalText(r.author_url),
    rating: rating(r.rating),
    install_count: count(r.install_count) ?? 0,
    tags: texts(r.tags),
    version: text(r.version),
    changelog: optionalText(r.changelog),
    bundled: isRecord(r.bundled) ? { skills: texts(r.bundled.skills), services: texts(r.bundled.services) } : null,
    download_url: optionalText(r.download_url),
    package_format: oneOf(r.package_format, ["bundle", "single"] as const),
  };
}

/** The answer's `items`, each id once (absent counts as empty). */
export const readCatalogItems = (raw: unknown): CatalogItem[] =>
  firstOfEach(readList(field(raw, "items"), "catalog items", readCatalogItem), (i) => i.id);

function readInstalled(r: RawRecord): InstalledService | null {
  const id = text(r.id);
  return id === "" ? null : { id, catalog_item_id: text(r.catalog_item_id) };
}

/** The Market's catalog and the services installed in the cloud. */
export const catalogApi = {
  async skills(): Promise<CatalogItem[]> {
    return readCatalogItems(await GatewayClient.get("/v1/catalog/skills"));
  },
  async services(): Promise<CatalogItem[]> {
    return readCatalogItems(await GatewayClient.get("/v1/catalog/services"));
  },
  async roles(): Promise<CatalogItem[]> {
    return readCatalogItems(await GatewayClient.get("/v1/catalog/roles"));
  },
  async installed(): Promise<InstalledService[]> {
    return readList(
      field(await GatewayClient.get("/v1/catalog/installed"), "items"),
      "installed services",
      readInstalled,
    );
  },
  async enableService(catalogItemId: string): Promise<void> {
    await GatewayClient.request("/v1/catalog/installed", "POST", { catalog_item_id: catalogItemId });
  },
  async disableService(installationId: string): Promise<void> {
    await GatewayClient.send(`/v1/catalog/installed/${pathSegment(installationId)}`, "DELETE");
  },
};
