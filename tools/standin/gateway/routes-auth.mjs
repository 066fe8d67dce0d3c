// Sign-in: password, and the provider sign-in in the system browser with a proof key (S256).
import { createHash, randomBytes } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { escapeHtml, parseJsonBody } from "./http.mjs";

const PROVIDERS = ["google", "github"];
const PROVIDER_NAMES = { google: "Google", microsoft: "Microsoft", github: "GitHub", apple: "Apple" };
const RETURN_PREFIX = "zudodure://oauth";

const s256 = (verifier) => createHash("sha256").update(verifier, "utf8").digest("base64url");

function page(title, inner) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>body{font:15px system-ui,sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem}
a.button{display:inline-block;padding:.6rem 1rem;margin:.3rem .3rem 0 0;border-radius:6px;background:#0078d4;color:#fff;text-decoration:none}
a.secondary{background:#666}</style></head><body>${inner}
<p><small>Stand-in gateway — offline demo, not a real identity provider.</small></p></body></html>`;
}

export const authRoutes = [
  {
    method: "POST",
    path: "/auth/login",
    handler({ gw, body }) {
      const { email, password } = parseJsonBody(body);
      const user = gw.state.users.find(
        (u) =>
          u.email.toLowerCase() ===
            String(email ?? "")
              .trim()
              .toLowerCase() && u.password === password,
      );
      if (!user) fail(401, "Invalid email or password");
      if (!user.active) fail(403, "This account is deactivated.");
      return { json: { access_token: gw.issueToken(user), token_type: "bearer" } };
    },
  },
  {
    method: "GET",
    path: "/auth/oauth/providers",
    handler: () => ({ json: { providers: PROVIDERS } }),
  },
  {
    method: "GET",
    path: "/auth/oauth/:provider/start",
    handler({ gw, params, query }) {
      const returnTo = query.get("return_to") ?? "";
      if (!returnTo.startsWith(RETURN_PREFIX)) fail(400, "return_to must be the app's sign-in return address");
      const back = (error) => ({ redirect: `${returnTo}/signin?error=${error}` });
      if (!PROVIDERS.includes(params.provider)) return back("oauth_unavailable");
      const challenge = query.get("code_challenge") ?? "";
      if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) return back("oauth_invalid");
      const id = randomBytes(12).toString("hex");
      gw.oauthPending.set(id, { provider: params.provider, challenge, returnTo });
      const user = gw.state.users[0];
      const name = PROVIDER_NAMES[params.provider] ?? params.provider;
      return {
        contentType: "text/html; charset=utf-8",
        text: page(
          `Sign in with ${name}`,
          `<h1>Sign in with ${escapeHtml(name)}</h1>
<p>Allow ZudoduRe Dashboard to sign you in as <b>${escapeHtml(user.email)}</b>?</p>
<p><a class="button" id="allow" href="/auth/oauth/consent/${id}?decision=allow">Continue</a>
<a class="button secondary" id="deny" href="/auth/oauth/consent/${id}?decision=deny">Cancel</a></p>`,
        ),
      };
    },
  },
  {
    method: "GET",
    path: "/auth/oauth/consent/:id",
    handler({ gw, params, query }) {
      const pending = gw.oauthPending.get(params.id);
      if (!pending) return { redirect: `${RETURN_PREFIX}/signin?error=oauth_state` };
      gw.oauthPending.delete(params.id);
      if (query.get("decision") !== "allow") return { redirect: `${pending.returnTo}/signin?error=oauth_denied` };
      const code = randomBytes(16).toString("base64url");
      gw.oauthCodes.set(code, { challenge: pending.challenge, userId: gw.state.users[0].id });
      return { redirect: `${pending.returnTo}/auth/callback#code=${code}` };
    },
  },
  {
    method: "POST",
    path: "/auth/oauth/redeem",
    handler({ gw, body }) {
      const { code, code_verifier: verifier } = parseJsonBody(body);
      const grant = gw.oauthCodes.get(String(code ?? ""));
      if (!grant) fail(400, "Sign-in code is invalid or was already used");
      if (typeof verifier !== "string" || s256(verifier) !== grant.challenge) {
        fail(400, "Code verifier does not match the sign-in request");
      }
      gw.oauthCodes.delete(code);
      const user = gw.state.users.find((u) => u.id === grant.userId);
      return { json: { access_token: gw.issueToken(user), token_type: "bearer" } };
    },
  },
];
