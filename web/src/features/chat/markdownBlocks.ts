// A streamed answer is re-rendered at every delta. Rendering it as independent top-level blocks lets
// every finished block keep its rendered output, so the cost of a delta does not grow with the answer.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Splits Markdown at blank lines that are followed by an unindented line and lie outside fenced code.
 * Indented lines after a blank line may continue a list item or form indented code, so no split there.
 * Joining the blocks with "\n\n" gives back the text up to the collapsed blank lines.
 */
export function splitMarkdownBlocks(text: string): string[] {
  const lines = text.split("\n");
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: { char: string; length: number } | null = null;
  let blankRun = 0;

  for (const line of lines) {
    const isBlank = line.trim() === "";
    if (fence === null && blankRun > 0 && !isBlank && !/^\s/.test(line) && current.length > 0) {
      blocks.push(current.join("\n"));
      current = [];
      blankRun = 0;
    }
    if (isBlank && fence === null) {
      blankRun++;
      continue;
    }
    for (; blankRun > 0; blankRun--) current.push("");

    const marker = FENCE.exec(line);
    if (marker) {
      const run = marker[1];
      if (fence === null) fence = { char: run[0], length: run.length };
      else if (run[0] === fence.char && run.length >= fence.length && line.trim() === run) fence = null;
    }
    current.push(line);
  }
  if (current.length > 0) blocks.push(current.join("\n"));
  return blocks;
}
