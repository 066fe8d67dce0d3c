import { vi } from "vitest";
import type { AgentConnection } from "../agents/connection";
import type { TaskRunResult } from "../api/types";

/** A run the test ends by hand. */
interface PendingRun {
  key: string;
  prompt: string;
  finish(result: TaskRunResult): void;
}

/** A local connection whose task runs stay pending until the test finishes them. */
export function fakeRunConnection() {
  const runs: PendingRun[] = [];
  const runTask = vi.fn(
    (key: string, prompt: string) =>
      new Promise<TaskRunResult>((resolve) => runs.push({ key, prompt, finish: resolve })),
  );
  const connection = { kind: "local", runTask } as unknown as AgentConnection;
  const run = (key: string) => {
    const found = runs.find((r) => r.key === key);
    if (found === undefined) throw new Error(`no run for ${key}`);
    return found;
  };
  return { connection, runTask, runs, run };
}

/** A promise that never settles: a gateway that does not answer. */
export const never = <T>() => new Promise<T>(() => {});
