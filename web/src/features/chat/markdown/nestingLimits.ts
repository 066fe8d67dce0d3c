// How deep the chat reads an answer's Markdown. A model can write nesting without end (a line of 20,000
// ">" is 20,000 quotes, one inside the other), and both the parser and every step that draws its tree
// spend time, memory and call stack on each level: 20 KB of it froze the window for half a minute and
// then failed with a stack overflow. Past these bounds the markers are read as plain text. Ordinary
// answers nest a few levels and stay far below them.

/**
 * Quotes, list items and footnote definitions inside each other. A marker that would open one more is
 * text of the innermost block (applied by the build's patch of micromark, `web/patches/micromark.patch`,
 * which writes this number; a unit test checks they agree).
 */
export const MAX_CONTAINER_DEPTH = 32;

/**
 * Emphasis, strong and strikethrough markers (`*`, `_`, `~`) of one paragraph that are open at once, markers
 * that never close counted too. A run that would open more is text.
 */
export const MAX_OPEN_EMPHASIS_MARKERS = 128;

/** Link and image texts (`[`, `![`) of one paragraph inside each other; a `]` that would close one nested deeper is text. */
export const MAX_OPEN_LABELS = 128;

/**
 * Closing runs of one paragraph that find no open marker of their kind: each makes the parser search the
 * paragraph back to its start, so a long line of them takes time in the square of its length. A run with
 * no opening marker of its kind anywhere before it is always text (the search could find nothing); past
 * this many of the others, they are text too.
 */
export const MAX_UNMATCHED_CLOSERS = 256;
