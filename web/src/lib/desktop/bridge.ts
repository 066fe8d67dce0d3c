// The shell's command bridge. Inside the desktop shell the shell injects `window.__ZUDODURE__` before any
// page script; in a plain browser (development, tests) it is absent and the shell's services are skipped.

interface DesktopBridge {
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen?(event: string, handler: (e: { event: string; payload: unknown }) => void): Promise<() => void>;
}

function bridge(): DesktopBridge | undefined {
  return (globalThis as { __ZUDODURE__?: DesktopBridge }).__ZUDODURE__;
}

/** Asked afresh at every call: the bridge object is the only sign of the desktop shell. */
export function isDesktop(): boolean {
  return bridge() !== undefined;
}

/**
 * Calls a native command with camel-case arguments. Resolves with its JSON result, rejects with its error
 * text; outside the shell it rejects, so callers test `isDesktop()` first.
 */
export function invokeBridge<T>(cmd: string, args?: object): Promise<T> {
  const b = bridge();
  if (b === undefined) return Promise.reject(new Error("not inside the desktop shell"));
  return b.invoke(cmd, args) as Promise<T>;
}

/**
 * Listens to a shell event (deep links, drag-and-drop, download progress) and resolves with the function
 * that stops listening. Outside the shell nothing is ever heard.
 */
export async function listenBridge<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const b = bridge();
  if (b?.listen === undefined) return () => {};
  return b.listen(event, (e) => handler(e.payload as T));
}
