import type { ReactNode } from "react";
import { ErrorBanner } from "./ErrorBanner";

const RELOAD = "Reload";

/** Where a page's load stands, as the part of the page drawn from its answer reads it. */
export interface LoadState {
  /** A load of this visit has succeeded: what it brought is shown, also under a later failure. */
  loaded: boolean;
  loading: boolean;
  error: string | null;
}

export interface LoadedContentProps {
  state: LoadState;
  /** Loads again: the failure's Reload. */
  onReload(): void;
  /** The button's text where the page names it otherwise ("Retry"). */
  reloadText?: string;
  /** Shown while the first load runs. */
  pending?: ReactNode;
  /** What the load brought: the list, its counts, its empty state, and the page's own error line. */
  children: ReactNode;
}

/**
 * The part of a page drawn from what it loaded. Until a load of the visit has succeeded none of it is
 * drawn: a failure shows its message with Reload in its place, never an empty state or a count of nothing,
 * which would tell the user they have nothing. Once a load has succeeded, what it brought stays drawn
 * when a later one fails (the page's own error line, among the children, says so).
 */
export function LoadedContent({ state, onReload, reloadText = RELOAD, pending = null, children }: LoadedContentProps) {
  if (state.loaded) return children;
  if (state.error !== null && !state.loading) {
    return (
      <ErrorBanner message={state.error}>
        <ReloadButton onClick={onReload} text={reloadText} />
      </ErrorBanner>
    );
  }
  return pending;
}

/** A failed load's button that loads again, drawn as a link at the right of its error. */
export function ReloadButton({ onClick, text = RELOAD }: { onClick(): void; text?: string }) {
  return (
    <button type="button" className="shrink-0 text-xs underline hover:text-danger-hover" onClick={onClick}>
      {text}
    </button>
  );
}
