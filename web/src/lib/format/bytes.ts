const KB = 1024;
const MB = 1024 * 1024;

/** Size of a file as shown on attachment chips: whole bytes below 1 KB, else one decimal of KB or MB. */
export function formatBytes(size: number): string {
  if (size < KB) return `${size} B`;
  if (size < MB) return `${(size / KB).toFixed(1)} KB`;
  return `${(size / MB).toFixed(1)} MB`;
}
