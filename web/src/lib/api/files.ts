import { GatewayClient } from "../gateway/client";
import type { FileRecord } from "./types";

/** Files shared between the user and agents. Upload and download go through the file-transfer module. */
export const filesApi = {
  async list(): Promise<FileRecord[]> {
    return (await GatewayClient.get<{ files: FileRecord[] }>("/v1/files")).files;
  },

  async remove(fileId: string): Promise<void> {
    // Ids come from the gateway; encoding keeps an odd one inside this path.
    await GatewayClient.request(`/v1/files/${encodeURIComponent(fileId)}`, "DELETE");
  },
};
