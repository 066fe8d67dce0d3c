import { useState } from "react";
import type { Connector } from "../../../lib/api/types";
import { InitialsAvatar } from "../InitialsAvatar";

/** The connector's logo from the embedded pictures; its initials when there is no picture. */
export function ConnectorLogo({ connector, size = 40 }: { connector: Connector; size?: number }) {
  // The failure belongs to one name: a row that shows another connector tries its picture afresh.
  const [failedFor, setFailedFor] = useState<string | null>(null);
  if (failedFor === connector.name) {
    return <InitialsAvatar label={connector.display_name} colourKey={connector.name} size={size} />;
  }
  return (
    <img
      src={`/logos/${encodeURIComponent(connector.name)}.png`}
      alt=""
      aria-hidden="true"
      width={size}
      height={size}
      onError={() => setFailedFor(connector.name)}
      className="shrink-0 rounded-lg bg-white/90 p-1 dark:bg-white/95"
      style={{ width: size, height: size }}
    />
  );
}
