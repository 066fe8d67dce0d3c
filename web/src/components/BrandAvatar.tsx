import { BRAND_INITIAL } from "./brand";

/** The brand mark: a small round badge in the brand colour with the product's initial. */
export function BrandAvatar({ size = 20 }: { size?: number }) {
  return (
    <span
      aria-hidden="true"
      className="inline-flex shrink-0 select-none items-center justify-center rounded-full bg-brand font-bold text-fg-on-accent"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.5) }}
    >
      {BRAND_INITIAL}
    </span>
  );
}
