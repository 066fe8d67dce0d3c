// A local agent reads attached files itself: the message tells it where they are.

/** The message a local agent receives: the text, then a list of the attached paths for its file tools. */
export function buildLocalMessage(text: string, paths: readonly string[]): string {
  const trimmed = text.trim();
  if (paths.length === 0) return trimmed;
  const block = [
    `Attached file${paths.length > 1 ? "s" : ""} (read with your file tools as needed):`,
    ...paths.map((p) => `- ${p}`),
  ].join("\n");
  return trimmed ? `${trimmed}\n\n${block}` : block;
}
