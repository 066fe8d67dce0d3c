/** A failed request or a refused input, shown in place as "⚠ " and the message. */
export function ErrorBanner({ message }: { message: string }) {
  return (
    <div role="alert" className="rounded-md border border-danger-line bg-danger-bg px-3 py-2 text-sm text-danger">
      {`⚠ ${message}`}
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
