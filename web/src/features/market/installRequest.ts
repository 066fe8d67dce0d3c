import type { WorkspaceInstallRequest } from "../../lib/daemon/records";
import type { CatalogItem } from "../../lib/api/types";
import { webAddress } from "./webAddress";

const FETCH_FAILED_PREFIX = "Failed to fetch content: HTTP ";
/** A single-file package is a text file of instructions or settings; anything near this size is not one. */
export const MAX_PACKAGE_BYTES = 10 * 1024 * 1024;
export const PACKAGE_TOO_LARGE = "Failed to fetch content: the package is larger than 10 MB";
export const NOT_A_WEB_ADDRESS = "Failed to fetch content: the download address is not an http or https address";

const INSTALL_TYPES: Record<string, WorkspaceInstallRequest["type"]> = { skill: "skill", service: "mcp", role: "role" };

/**
 * What the daemon is asked to install for a catalog item that has a download address: a bundle by its
 * address (the daemon downloads it), a single file by its whole text, fetched here with a plain GET from
 * a web address only (the catalog's address could otherwise name a local file or another scheme).
 */
export async function installRequestFor(item: CatalogItem, downloadUrl: string): Promise<WorkspaceInstallRequest> {
  const type = INSTALL_TYPES[item.type] ?? "skill";
  if (item.package_format === "bundle") {
    return { type, name: item.name, package_format: "bundle", download_url: downloadUrl };
  }
  const address = webAddress(downloadUrl);
  if (address === null) throw new Error(NOT_A_WEB_ADDRESS);
  const res = await fetch(address);
  if (!res.ok) throw new Error(`${FETCH_FAILED_PREFIX}${res.status}`);
  if (Number(res.headers.get("Content-Length") ?? 0) > MAX_PACKAGE_BYTES) throw new Error(PACKAGE_TOO_LARGE);
  const content = await res.text();
  if (content.length > MAX_PACKAGE_BYTES) throw new Error(PACKAGE_TOO_LARGE);
  return { type, name: item.name, package_format: "single", content };
}
