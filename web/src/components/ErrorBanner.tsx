import type { ReactNode } from "react";

/**
 * A failed request or a refused input, shown in place as "⚠ " and the message; `children` (a dismiss or
 * retry button) go at its right.
 */
export function ErrorBanner({ message, children }: { message: string; children?: ReactNode }) {
  return (
    <div
      role="alert"
      className="flex items-start gap-2 rounded-md border border-danger-line bg-danger-bg px-3 py-2 text-sm text-danger"
    >
      <span className="min-w-0 flex-1 break-words">{`⚠ ${message}`}</span>
      {children}
    </div>
  );
}

/** The same as one line of text, for pages that show their failure without a box. */
export function ErrorLine({ message }: { message: string }) {
  return (
    <p role="alert" className="text-sm text-danger">
      {`⚠ ${message}`}
    </p>
  );
}
