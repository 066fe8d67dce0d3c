// Placeholder frame until the app root lands: shows that the page and its script are served.
export function RootView() {
  return (
    <main style={{ fontFamily: "sans-serif", padding: 24 }}>
      <h1>Zideve AI Dashboard</h1>
      <p>Starting…</p>
    </main>
  );
}
