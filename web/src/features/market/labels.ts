// Small texts that several Market tabs draw the same way.

/** "data-analysis" → "Data analysis": dashes become spaces and the first character is upper-cased. */
export function humanise(label: string): string {
  const spaced = label.replaceAll("-", " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** "1 role", "12 roles". */
export function countOf(n: number, noun: string): string {
  return `${n} ${noun}${n === 1 ? "" : "s"}`;
}

/** Install counts: 999, then 1.0k, 15.3k, 2500.0k. */
export function shortCount(n: number): string {
  return n >= 1000 ? `${(n / 1000).toFixed(1)}k` : String(n);
}

/** Five stars, the rating rounded to whole ones filled. */
export function starsOf(rating: number): string {
  const filled = Math.round(rating);
  return "★".repeat(filled) + "☆".repeat(5 - filled);
}
