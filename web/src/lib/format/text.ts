/** The first `n` characters, never splitting a character that takes two code units. */
export function firstChars(text: string, n: number): string {
  // n characters take at most 2n code units: a long text is not split whole.
  return Array.from(text.slice(0, 2 * n))
    .slice(0, n)
    .join("");
}
