// Fields of a streamed agent event, read defensively: the daemon's socket and the gateway's chat stream
// send the same event shapes, and a field of the wrong type counts as absent.

/** A text field, or "" when absent or not text. */
export const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** A number field, or the fallback when absent or not a number. */
export const count = (value: unknown, fallback = 0): number => (typeof value === "number" ? value : fallback);

/** Tool arguments as JSON text, or absent when missing or empty. */
export function argumentsText(args: unknown): string | undefined {
  if (args === undefined || args === null || args === "") return undefined;
  if (typeof args === "string") return args;
  if (typeof args === "object" && Object.keys(args).length === 0) return undefined;
  return JSON.stringify(args);
}

/** A tool's output as text: text as it is, anything else as its JSON. */
export function toolOutputText(output: unknown): string {
  return typeof output === "string" ? output : JSON.stringify(output ?? "");
}
