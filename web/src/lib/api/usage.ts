import { GatewayClient } from "../gateway/client";
import { readDaemonConfig } from "../settings/daemonConfig";
import type { AgentNote, Budget, CreditBalance, LearningNote, MemoryMessage, MemorySession } from "./types";

/** Usage, credits and the memory the gateway keeps of the user's conversations. */
export const usageApi = {
  getMyBudget(): Promise<Budget> {
    return GatewayClient.get<Budget>("/v1/usage/budget");
  },

  getMyCredits(): Promise<CreditBalance> {
    return GatewayClient.get<CreditBalance>("/v1/usage/credits");
  },

  /** The configured main gateway origin, as stored (no request). */
  gatewayUrl(): string {
    return readDaemonConfig().gatewayUrl || "";
  },

  async memorySessions(limit = 16, offset = 0, search = ""): Promise<MemorySession[]> {
    let path = `/v1/memory/sessions?limit=${limit}&offset=${offset}`;
    const q = search.trim();
    if (q) path += `&q=${encodeURIComponent(q)}`;
    return (await GatewayClient.get<{ sessions: MemorySession[] }>(path)).sessions;
  },

  async memorySessionMessages(sessionId: string, limit = 200, includeParts = false): Promise<MemoryMessage[]> {
    const path =
      `/v1/memory/sessions/${encodeURIComponent(sessionId)}/messages` +
      `?limit=${limit}&include_parts=${includeParts ? "true" : "false"}`;
    return (await GatewayClient.get<{ items: MemoryMessage[] }>(path)).items;
  },

  async memoryLearningNotes(category: string, search: string, limit = 200): Promise<LearningNote[]> {
    let path = `/v1/memory/learning-notes?limit=${limit}`;
    if (category && category !== "all") path += `&category=${encodeURIComponent(category)}`;
    const q = search.trim();
    if (q) path += `&q=${encodeURIComponent(q)}`;
    return (await GatewayClient.get<{ notes: LearningNote[] }>(path)).notes;
  },

  async memoryDeleteLearningNote(noteId: string): Promise<void> {
    await GatewayClient.send(`/v1/memory/learning-notes/${noteId}`, "DELETE");
  },

  /** The persona text the agent is given, or null. */
  async memorySoul(): Promise<string | null> {
    return (await GatewayClient.get<{ content: string | null }>("/v1/memory/soul")).content ?? null;
  },

  async memoryAgentNotes(limit = 50): Promise<AgentNote[]> {
    return (await GatewayClient.get<{ notes: AgentNote[] }>(`/v1/memory/agent-notes?limit=${limit}`)).notes;
  },
};
