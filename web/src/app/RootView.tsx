// Placeholder frame until the app root lands: shows that the page, its script and the style sheet's
// tokens are served.
export function RootView() {
  return (
    <main className="flex h-screen flex-col items-center justify-center gap-2 bg-surface text-fg">
      <h1 className="text-lg font-semibold">Zideve AI Dashboard</h1>
      <p className="text-sm text-fg-muted">Starting…</p>
    </main>
  );
}
