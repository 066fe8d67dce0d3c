const HEIGHTS = [7, 10, 13];

/** Three bottom-aligned strips; the first `filled` are lit. */
export function SetupBars({ filled }: { filled: number }) {
  return (
    <span aria-hidden="true" className="inline-flex items-end gap-0.5" data-testid="setup-bars">
      {HEIGHTS.map((h, i) => (
        <span
          key={h}
          data-filled={i < filled}
          style={{ width: 4, height: h, backgroundColor: i < filled ? "#0078d4" : "#4a4a4a" }}
        />
      ))}
    </span>
  );
}
