/** A large glyph above one centred sentence. */
export function EmptyState({ glyph, text }: { glyph: string; text: string }) {
  return (
    <div className="flex max-w-3xl flex-col items-center gap-2 py-12 text-center text-fg-muted">
      <span aria-hidden="true" className="text-4xl">
        {glyph}
      </span>
      <p className="text-sm">{text}</p>
    </div>
  );
}

/** The one sentence for an empty list, the other for a list of which nothing passes the filters. */
export function emptyText(total: number, whenEmpty: string, whenFiltered: string): string {
  return total === 0 ? whenEmpty : whenFiltered;
}
