import { useState, type ComponentPropsWithoutRef } from "react";
import type { ExtraProps } from "react-markdown";
import { ImageIcon } from "lucide-react";

// An image in an agent's answer loads by itself only from the dashboard's own origin. Any other server
// would learn that the answer was read, and an address can carry the chat's text to it; so such an
// image waits for the user's click.

export const LOAD_IMAGE_PREFIX = "Load image from ";

type ImageProps = ComponentPropsWithoutRef<"img"> & ExtraProps;

/** Whether the address, read relative to the page, is on the page's own scheme and host. */
function isOwnOrigin(src: string): boolean {
  try {
    const url = new URL(src, window.location.href);
    return url.protocol === window.location.protocol && url.host === window.location.host;
  } catch {
    return false;
  }
}

function hostOf(src: string): string {
  try {
    return new URL(src, window.location.href).host || src;
  } catch {
    return src;
  }
}

export function ChatImage({ node: _node, src, alt, title, ...attributes }: ImageProps) {
  const [allowed, setAllowed] = useState(false);
  const address = typeof src === "string" ? src : "";
  // A refused address (another scheme) leaves only the description.
  if (address === "") return alt ? <span>{alt}</span> : null;
  if (allowed || isOwnOrigin(address)) {
    return <img {...attributes} src={address} alt={alt} title={title} referrerPolicy="no-referrer" />;
  }
  return (
    <button
      type="button"
      title={address}
      onClick={() => setAllowed(true)}
      className="inline-flex max-w-full items-center gap-1.5 rounded border border-dashed border-line px-2 py-1 align-middle text-[12px] text-fg-muted hover:bg-surface-hover hover:text-fg"
    >
      <ImageIcon size={14} className="shrink-0" />
      {alt && <span className="truncate text-fg">{alt}</span>}
      <span className="truncate">
        {LOAD_IMAGE_PREFIX}
        {hostOf(address)}
      </span>
    </button>
  );
}
