// Readers of the gateway's sign-in answers.

/** The `detail` text of a failure answer; null when the answer is not JSON or has none. */
export async function readErrorDetail(response: Response): Promise<string | null> {
  try {
    const detail = ((await response.json()) as { detail?: unknown } | null)?.detail;
    return typeof detail === "string" && detail !== "" ? detail : null;
  } catch {
    return null;
  }
}

/**
 * The `access_token` of a success answer, or null when there is none: a 2xx answer without a token is a
 * failed sign-in, never an empty session.
 */
export async function readSessionToken(response: Response): Promise<string | null> {
  try {
    const token = ((await response.json()) as { access_token?: unknown } | null)?.access_token;
    return typeof token === "string" && token !== "" ? token : null;
  } catch {
    return null;
  }
}
