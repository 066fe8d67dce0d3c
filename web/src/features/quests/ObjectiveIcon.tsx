import { Check, Gift, Lock } from "lucide-react";
import type { ObjectiveState } from "./questRecords";

const LOOKS: Record<ObjectiveState, { Icon: typeof Check; colours: string }> = {
  claimed: { Icon: Check, colours: "bg-success-bg text-success" },
  collectable: { Icon: Gift, colours: "bg-accent/15 text-accent" },
  "done-locked": { Icon: Gift, colours: "bg-surface-sunken text-fg-faint" },
  "pending-locked": { Icon: Lock, colours: "bg-surface-sunken text-fg-faint" },
  pending: { Icon: Lock, colours: "bg-surface-sunken text-fg-faint" },
};

/** The objective's round badge: a check once collected, a gift when done, a padlock until then. */
export function ObjectiveIcon({ state, size }: { state: ObjectiveState; size: "row" | "dialog" }) {
  const { Icon, colours } = LOOKS[state];
  const box = size === "row" ? "h-8 w-8" : "h-12 w-12";
  return (
    <span
      className={`flex shrink-0 items-center justify-center rounded-full ${box} ${colours}`}
      data-state={state}
      aria-hidden
    >
      <Icon size={size === "row" ? 16 : 24} />
    </span>
  );
}
