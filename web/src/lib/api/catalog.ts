import { GatewayClient } from "../gateway/client";
import type { CatalogItem, InstalledService } from "./types";

async function items<T>(path: string): Promise<T[]> {
  return (await GatewayClient.get<{ items?: T[] }>(path)).items ?? [];
}

/** The Market's catalog and the services installed in the cloud. */
export const catalogApi = {
  skills(): Promise<CatalogItem[]> {
    return items<CatalogItem>("/v1/catalog/skills");
  },
  services(): Promise<CatalogItem[]> {
    return items<CatalogItem>("/v1/catalog/services");
  },
  roles(): Promise<CatalogItem[]> {
    return items<CatalogItem>("/v1/catalog/roles");
  },
  installed(): Promise<InstalledService[]> {
    return items<InstalledService>("/v1/catalog/installed");
  },
  async enableService(catalogItemId: string): Promise<void> {
    await GatewayClient.request("/v1/catalog/installed", "POST", { catalog_item_id: catalogItemId });
  },
  async disableService(installationId: string): Promise<void> {
    await GatewayClient.send(`/v1/catalog/installed/${installationId}`, "DELETE");
  },
};
