import { useEffect, useRef, type FormEvent } from "react";
import { BrandAvatar } from "../../components/BrandAvatar";
import { PRODUCT_NAME } from "../../components/brand";
import { PROVIDER_NAMES } from "../../lib/auth/providers";
import { cancelProviderSignIn, startLoginScreen, startProviderSignIn, submitPasswordSignIn } from "./loginFlow";
import { useLoginStore } from "./loginStore";
import { ProviderMark } from "./ProviderMark";

const HEADING = "Sign in to " + PRODUCT_NAME;
const pendingText = (name: string) => "Complete sign-in with " + name + " in your browser…";
const providerButtonText = (name: string) => "Sign in with " + name;
const CANCEL_TEXT = "Cancel";
const OR_TEXT = "or";
const EMAIL_LABEL = "Email";
const EMAIL_PLACEHOLDER = "you@example.com";
const PASSWORD_LABEL = "Password";
const PASSWORD_PLACEHOLDER = "••••••••";
const SUBMIT_TEXT = "Sign in";
const SUBMIT_BUSY_TEXT = "Signing in…";

/** Fills the window while nobody is signed in; `onLogin` is called once a sign-in has finished. */
export function LoginScreen({ onLogin }: { onLogin: () => void }) {
  const onLoginRef = useRef(onLogin);
  useEffect(() => {
    onLoginRef.current = onLogin;
  }, [onLogin]);
  useEffect(() => startLoginScreen(() => onLoginRef.current()), []);

  const email = useLoginStore((s) => s.email);
  const password = useLoginStore((s) => s.password);
  const error = useLoginStore((s) => s.error);
  const busy = useLoginStore((s) => s.busy);
  const providers = useLoginStore((s) => s.providers);
  const pending = useLoginStore((s) => s.pendingProvider);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void submitPasswordSignIn(() => onLoginRef.current());
  };

  return (
    <main className="flex min-h-screen w-full items-center justify-center bg-surface px-4 text-fg">
      <div className="flex w-full max-w-sm flex-col gap-6">
        <div className="flex items-center justify-center gap-2">
          <BrandAvatar size={36} />
          <span className="text-xl font-semibold">{PRODUCT_NAME}</span>
        </div>
        <form
          onSubmit={submit}
          aria-label={HEADING}
          className="flex flex-col gap-4 rounded-lg border border-line bg-surface-raised p-6"
        >
          <h1 className="text-lg font-semibold">{HEADING}</h1>

          {pending !== null ? (
            <p className="text-sm text-fg-secondary">
              {pendingText(PROVIDER_NAMES[pending])}{" "}
              <button type="button" onClick={cancelProviderSignIn} className="text-xs text-fg-muted underline">
                {CANCEL_TEXT}
              </button>
            </p>
          ) : (
            providers.length > 0 && (
              <>
                <div className="flex flex-col gap-2">
                  {providers.map((id) => (
                    <button
                      key={id}
                      type="button"
                      onClick={() => void startProviderSignIn(id)}
                      className="flex w-full items-center justify-center gap-2 rounded-md border border-line bg-white px-3 py-2 text-sm font-medium text-[#1f2328] hover:bg-[#f3f4f6]"
                    >
                      <ProviderMark provider={id} />
                      {providerButtonText(PROVIDER_NAMES[id])}
                    </button>
                  ))}
                </div>
                <div className="flex items-center gap-3" role="separator">
                  <span className="h-px flex-1 bg-line" />
                  <span className="text-xs uppercase tracking-widest text-fg-muted">{OR_TEXT}</span>
                  <span className="h-px flex-1 bg-line" />
                </div>
              </>
            )
          )}

          <label className="flex flex-col gap-1 text-sm">
            {EMAIL_LABEL}
            <input
              type="email"
              required
              autoComplete="username"
              placeholder={EMAIL_PLACEHOLDER}
              value={email}
              onChange={(e) => useLoginStore.getState().setEmail(e.target.value)}
              className="rounded-md border border-line bg-surface-input px-3 py-2 text-fg focus:border-accent"
            />
          </label>
          <label className="flex flex-col gap-1 text-sm">
            {PASSWORD_LABEL}
            <input
              type="password"
              required
              autoComplete="current-password"
              placeholder={PASSWORD_PLACEHOLDER}
              value={password}
              onChange={(e) => useLoginStore.getState().setPassword(e.target.value)}
              className="rounded-md border border-line bg-surface-input px-3 py-2 text-fg focus:border-accent"
            />
          </label>

          {error !== null && (
            <p role="alert" className="text-sm text-danger">
              {error}
            </p>
          )}

          <button
            type="submit"
            disabled={busy}
            className="w-full rounded-md bg-accent px-3 py-2 text-sm font-medium text-fg-on-accent hover:bg-accent-hover disabled:opacity-60"
          >
            {busy ? SUBMIT_BUSY_TEXT : SUBMIT_TEXT}
          </button>
        </form>
      </div>
    </main>
  );
}
