import { classifyCharacter } from "micromark-util-classify-character";
import type { Code, Construct, Effects, Extension, State, TokenizeContext } from "micromark-util-types";
import type { Processor } from "unified";
import { MAX_OPEN_EMPHASIS_MARKERS, MAX_OPEN_LABELS, MAX_UNMATCHED_CLOSERS } from "./nestingLimits";

// The inline half of the nesting bounds (see nestingLimits). micromark matches emphasis markers and
// brackets after it has read a whole paragraph: a closer searches back for its opener, and each match reads
// what it encloses again, so deep or unmatched runs cost time in the square of their number. This
// extension is tried first at each marker and turns the runs past a bound into plain text before micromark
// records them. It follows the paragraph's markers in a rough count of what is open; everything within the
// bounds is left to micromark, so ordinary text reads as before. The one exact shortcut: a closing run with
// no opening run of its marker anywhere before it in the paragraph is text at once (the search back could
// find nothing).

const EXCLAMATION = 33;
const ASTERISK = 42;
const LEFT_BRACKET = 91;
const RIGHT_BRACKET = 93;
const UNDERSCORE = 95;
const TILDE = 126;
/** The class `classifyCharacter` gives punctuation. */
const PUNCTUATION = 2;

/** What one paragraph (one inline tokenizer) has seen so far. */
interface Seen {
  /** Opening markers not yet closed, by marker, as counted here (micromark may match fewer). */
  open: Map<Code, number>;
  /** All open emphasis markers. */
  openTotal: number;
  /** Markers that have opened at all in the paragraph. */
  opened: Set<Code>;
  /** Closing runs that found nothing open here, by marker. */
  unmatched: Map<Code, number>;
  /** `[` (of links and images) not yet closed by a `]`. */
  labels: number;
  /**
   * The kinds of runs micromark has read in the paragraph (`*` and `_` are one). It matches each kind after
   * the paragraph in the order it first read them, and where emphasis and strikethrough overlap that order
   * decides which forms: a paragraph's first run of a kind is always left to micromark.
   */
  read: Set<Kind>;
  /** Where the last marker looked at began: a marker is counted once, however often it is tried. */
  at: number;
}

type Kind = "emphasis" | "strikethrough";

const seenBy = new WeakMap<TokenizeContext, Seen>();

function seenIn(context: TokenizeContext): Seen {
  let seen = seenBy.get(context);
  if (seen === undefined) {
    seen = {
      open: new Map(),
      openTotal: 0,
      opened: new Set(),
      unmatched: new Map(),
      labels: 0,
      read: new Set(),
      at: -1,
    };
    seenBy.set(context, seen);
  }
  return seen;
}

/** True the first time a marker at this place is looked at. */
function firstLook(seen: Seen, context: TokenizeContext): boolean {
  const offset = context.now().offset;
  if (offset <= seen.at) return false;
  seen.at = offset;
  return true;
}

/** Whether a run of emphasis or strikethrough markers is text; counts it otherwise. */
function runIsText(seen: Seen, marker: Code, size: number, canOpen: boolean, canClose: boolean): boolean {
  const kind: Kind = marker === TILDE ? "strikethrough" : "emphasis";
  const text = countRun(seen, marker, size, canOpen, canClose, seen.read.has(kind));
  if (!text) seen.read.add(kind);
  return text;
}

function countRun(seen: Seen, marker: Code, size: number, canOpen: boolean, canClose: boolean, kindRead: boolean) {
  const open = seen.open.get(marker) ?? 0;
  if (canClose && open > 0) {
    const closed = Math.min(open, size);
    seen.open.set(marker, open - closed);
    seen.openTotal -= closed;
    return false;
  }
  if (canOpen) {
    if (seen.openTotal + size > MAX_OPEN_EMPHASIS_MARKERS) return true;
    seen.open.set(marker, open + size);
    seen.openTotal += size;
    seen.opened.add(marker);
    return false;
  }
  if (!canClose || !kindRead) return false;
  // Nothing before it could close it: the search back would find nothing.
  if (!seen.opened.has(marker)) return true;
  const unmatched = (seen.unmatched.get(marker) ?? 0) + 1;
  seen.unmatched.set(marker, unmatched);
  return unmatched > MAX_UNMATCHED_CLOSERS;
}

/**
 * Reads a whole run of one marker; whether it can open or close is decided as micromark's attention and
 * strikethrough decide it.
 */
function readRun(self: TokenizeContext, effects: Effects, ok: State, nok: State): State {
  const previous = self.previous;
  const before = classifyCharacter(previous);
  const loose = self.parser.constructs.attentionMarkers?.null ?? [];
  let marker: Code = null;
  let size = 0;

  const inside: State = (code) => {
    if (code === marker) {
      effects.consume(code);
      size++;
      return inside;
    }
    const after = classifyCharacter(code);
    let canOpen: boolean;
    let canClose: boolean;
    if (marker === TILDE) {
      // Strikethrough takes one or two tildes; longer runs are text anyway.
      if (size > 2) return nok(code);
      canOpen = !after || (after === PUNCTUATION && Boolean(before));
      canClose = !before || (before === PUNCTUATION && Boolean(after));
    } else {
      const open =
        !after ||
        (after === PUNCTUATION && !!before) ||
        (loose.includes(code) && code !== ASTERISK && code !== UNDERSCORE);
      const close =
        !before ||
        (before === PUNCTUATION && !!after) ||
        (loose.includes(previous) && previous !== ASTERISK && previous !== UNDERSCORE);
      canOpen = marker === ASTERISK ? open : open && (!!before || !close);
      canClose = marker === ASTERISK ? close : close && (!!after || !open);
    }
    if (!runIsText(seenIn(self), marker, size, canOpen, canClose)) return nok(code);
    effects.exit("data");
    return ok(code);
  };

  return (code) => {
    // A tilde right after a tilde is not a run of its own to micromark; neither is one already looked at.
    if (code === TILDE && previous === TILDE) return nok(code);
    if (!firstLook(seenIn(self), self)) return nok(code);
    marker = code;
    effects.enter("data");
    return inside(code);
  };
}

/**
 * `[` and `![` are counted; a `]` is text when nothing is open to close, or when it would close a label
 * nested deeper than the bound. (micromark keeps the brackets themselves on a stack and finds a label's
 * start at once; what costs is forming links and images inside each other, and a footnote check of
 * GFM's that searches back over the brackets that closed nothing.)
 */
function readBracket(self: TokenizeContext, effects: Effects, ok: State, nok: State): State {
  // An image's `![` is read at the `!`: micromark takes both at once, and the `[` is not looked at alone.
  const afterBang: State = (code) => {
    if (code === LEFT_BRACKET) seenIn(self).labels++;
    return nok(code);
  };
  return (code) => {
    if (!firstLook(seenIn(self), self)) return nok(code);
    const seen = seenIn(self);
    if (code === EXCLAMATION) {
      effects.enter("data");
      effects.consume(code);
      return afterBang;
    }
    if (code === LEFT_BRACKET) {
      seen.labels++;
      return nok(code);
    }
    const open = seen.labels;
    seen.labels = Math.max(0, open - 1);
    if (open > 0 && open <= MAX_OPEN_LABELS) return nok(code);
    effects.enter("data");
    effects.consume(code);
    effects.exit("data");
    return ok;
  };
}

// micromark hands a construct its inline tokenizer as `this`.
const run: Construct = {
  name: "boundedEmphasisRun",
  add: "before",
  tokenize(effects, ok, nok) {
    return readRun(this, effects, ok, nok);
  },
};
const bracket: Construct = {
  name: "boundedLabelBracket",
  add: "before",
  tokenize(effects, ok, nok) {
    return readBracket(this, effects, ok, nok);
  },
};

const inlineNestingExtension: Extension = {
  text: {
    [ASTERISK]: run,
    [UNDERSCORE]: run,
    [TILDE]: run,
    [EXCLAMATION]: bracket,
    [LEFT_BRACKET]: bracket,
    [RIGHT_BRACKET]: bracket,
  },
};

/** Registers the inline nesting bounds with the Markdown parser. */
export function inlineNesting(this: Processor): void {
  const data = this.data();
  (data.micromarkExtensions ??= []).push(inlineNestingExtension);
}
