/** A credential an agent asked for, named in the window's query (?page=secrets&service=…&fields=A,B). */
export interface SecretsPrefill {
  service: string;
  fieldNames: string[];
}

/** The prefill of the window's address, or null when it asks for none (or cannot be read). */
export function readSecretsPrefill(href: string): SecretsPrefill | null {
  let query: URLSearchParams;
  try {
    query = new URL(href).searchParams;
  } catch {
    return null;
  }
  if (query.get("page") !== "secrets") return null;
  const service = (query.get("service") ?? "").trim();
  const fieldNames = (query.get("fields") ?? "")
    .split(",")
    .map((name) => name.trim())
    .filter((name) => name !== "");
  if (service === "" && fieldNames.length === 0) return null;
  return { service, fieldNames };
}
