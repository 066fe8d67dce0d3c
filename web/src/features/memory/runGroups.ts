import type { MemoryMessage } from "../../lib/api/types";

export interface RunGroupOf {
  runId: string;
  messages: MemoryMessage[];
}

/** The messages grouped by run, groups in the order their runs first appear, messages in stored order. */
export function groupByRun(messages: readonly MemoryMessage[]): RunGroupOf[] {
  const groups = new Map<string, MemoryMessage[]>();
  for (const message of messages) {
    const group = groups.get(message.run_id);
    if (group === undefined) groups.set(message.run_id, [message]);
    else group.push(message);
  }
  return [...groups].map(([runId, list]) => ({ runId, messages: list }));
}

/** The roles that speak in a group, each once, in order of first appearance. */
export function distinctRoles(messages: readonly MemoryMessage[]): string[] {
  return [...new Set(messages.map((m) => m.role))];
}
