/**
 * Session, run and message ids of both connection kinds: the time in base 36 followed by the base-36
 * digits of a random fraction. Unique in practice; nothing checks for clashes.
 */
export function makeClientId(): string {
  return Date.now().toString(36) + Math.random().toString(36).slice(2);
}
