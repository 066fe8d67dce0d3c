import type { ReactNode } from "react";

/** A bordered box in the danger colour: a bold first line, the error text under it. */
export function ErrorBox({ title, message, children }: { title: string; message: string; children?: ReactNode }) {
  return (
    <div
      role="alert"
      className="max-w-3xl rounded-lg border border-danger-line bg-danger-bg-subtle px-4 py-3 text-danger"
    >
      <p className="text-sm font-semibold">{title}</p>
      <p className="mt-1 text-xs">{message}</p>
      {children}
    </div>
  );
}
