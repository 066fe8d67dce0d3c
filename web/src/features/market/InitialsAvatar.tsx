import { initialsOf, paletteColour } from "./initials";

interface Props {
  label: string;
  /** Picks the colour; the label when not given. */
  colourKey?: string;
  size?: number;
}

/** A square tile with the label's initials in the key's palette colour, over a faint wash of it. */
export function InitialsAvatar({ label, colourKey = label, size = 40 }: Props) {
  const colour = paletteColour(colourKey);
  return (
    <span
      aria-hidden="true"
      data-testid="initials-avatar"
      className="inline-flex shrink-0 select-none items-center justify-center rounded-lg font-semibold"
      style={{ width: size, height: size, color: colour, backgroundColor: `${colour}24`, fontSize: size * 0.36 }}
    >
      {initialsOf(label)}
    </span>
  );
}
