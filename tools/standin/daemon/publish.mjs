// Publishing an installed skill to the user's skill library at the gateway, with the session token the
// dashboard sent in X-Gateway-Jwt, as the real daemon does. The install stands whatever the gateway says.

const PUBLISH_TIMEOUT_MS = 3000;

/** The description line of a skill file's front matter, if it has one. */
function descriptionOf(content) {
  return /^description:\s*(.+)$/m.exec(content ?? "")?.[1]?.trim() ?? "";
}

/** True when the gateway took the skill. Only skills are published, and only with a token and a gateway. */
export async function publishSkill(gatewayUrl, gatewayJwt, install) {
  if (!gatewayUrl || !gatewayJwt || install.type !== "skill") return false;
  const entry = {
    name: install.name,
    description: descriptionOf(install.content),
    version: "1.0.0",
    size: Buffer.byteLength(install.content ?? ""),
  };
  try {
    const res = await fetch(`${gatewayUrl.replace(/\/+$/, "")}/v1/skills`, {
      method: "POST",
      headers: { Authorization: `Bearer ${gatewayJwt}`, "Content-Type": "application/json" },
      body: JSON.stringify(entry),
      signal: AbortSignal.timeout(PUBLISH_TIMEOUT_MS),
    });
    return res.ok;
  } catch {
    return false;
  }
}
