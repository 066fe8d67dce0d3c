const NOT_CONFIGURED_MESSAGE = "Gateway URL is not configured";
export const NOT_LOGGED_IN_MESSAGE = "Not logged in to gateway";
export const SESSION_EXPIRED_MESSAGE = "Gateway session expired — please log in again";

export function unreachableMessage(base: string): string {
  return (
    "Could not reach " +
    base +
    " — the request never completed. Check your connection, and whether a firewall, VPN or DNS filter is blocking that host."
  );
}

function gatewayErrorFallback(status: number): string {
  return "Gateway error (" + status + ")";
}

/** The target gateway's origin is empty. */
export class GatewayNotConfiguredError extends Error {
  constructor() {
    super(NOT_CONFIGURED_MESSAGE);
    this.name = "GatewayNotConfiguredError";
  }
}

/** No session token, or the gateway refused the one sent (401/403). */
export class GatewayAuthError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "GatewayAuthError";
  }
}

/** The request failed before any answer arrived. */
export class GatewayUnreachableError extends Error {
  readonly base: string;
  override readonly cause: unknown;

  constructor(base: string, cause: unknown) {
    super(unreachableMessage(base));
    this.name = "GatewayUnreachableError";
    this.base = base;
    this.cause = cause;
  }
}

/** The plain error for any other failure: the answer's `detail`, else the status fallback. */
export async function gatewayFailure(response: Response): Promise<Error> {
  let detail: unknown;
  try {
    detail = ((await response.json()) as { detail?: unknown } | null)?.detail;
  } catch {
    detail = undefined;
  }
  if (detail === undefined || detail === null || detail === "") return new Error(gatewayErrorFallback(response.status));
  return new Error(typeof detail === "string" ? detail : JSON.stringify(detail));
}
