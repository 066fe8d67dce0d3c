// The tile that stands in for a picture: a colour chosen from the item's key and its label's initials.

const PALETTE = ["#4ec9b0", "#569cd6", "#9cdcfe", "#c586c0", "#ce9178", "#6a9955", "#4fc1ff", "#d7ba7d", "#d16969"];

/** A stable palette colour for a key: a 31-multiplier hash over its UTF-16 code units, modulo 2^32. */
export function paletteColour(key: string): string {
  let h = 0;
  for (let i = 0; i < key.length; i++) h = (Math.imul(h, 31) + key.charCodeAt(i)) >>> 0;
  return PALETTE[h % PALETTE.length];
}

/** Up to two initials from the first two words of the label; "?" when it has no letter or number. */
export function initialsOf(label: string): string {
  const words = label
    .replace(/[^\p{L}\p{N}\s]/gu, " ")
    .trim()
    .split(/\s+/)
    .filter((w) => w !== "");
  const initials = words
    .slice(0, 2)
    .map((w) => Array.from(w)[0].toUpperCase())
    .join("");
  return initials || "?";
}
