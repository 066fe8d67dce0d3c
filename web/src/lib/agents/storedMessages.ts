import type { MemoryMessage } from "../api/types";
import type { StoredChatMessage } from "./runDriver";

/** The user's and the agent's messages of a stored session, in order; other roles are left out. */
export function storedChatMessages(messages: readonly MemoryMessage[]): StoredChatMessage[] {
  const kept: StoredChatMessage[] = [];
  for (const m of messages) {
    if (m?.role === "user") kept.push({ key: m.message_id, role: "user", text: m.content });
    else if (m?.role === "assistant") kept.push({ key: m.message_id, role: "agent", text: m.content });
  }
  return kept;
}
