import { useCallback, useRef, useState } from "react";
import { Check, ChevronDown, Eye, FileText, Mic, Type, Video, Wrench, type LucideIcon } from "lucide-react";
import type { GatewayModel } from "../../../lib/api/types";
import { track } from "../../../lib/telemetry/telemetry";
import { useEscapeKey } from "../../../components/useEscapeKey";
import { useOutsidePress } from "../../../components/useOutsidePress";
import { priceLabel, sortModels } from "./modelText";

export const NO_MODELS_LABEL = "— no models —";
export const NO_MODELS_TIP = "No models available — check gateway connection";
export const PICKER_TIP = "Select active model";
const NO_SELECTION_LABEL = "Select model";

interface Capability {
  label: string;
  Icon: LucideIcon;
  colour: string;
  has(model: GatewayModel): boolean;
}

const modality = (name: string) => (model: GatewayModel) => model.input_modalities?.includes(name as never) === true;

const CAPABILITIES: readonly Capability[] = [
  { label: "Text", Icon: Type, colour: "text-fg-muted", has: modality("text") },
  { label: "Vision", Icon: Eye, colour: "text-cat-teal", has: modality("image") },
  { label: "Audio", Icon: Mic, colour: "text-cat-cyan", has: modality("audio") },
  { label: "Video", Icon: Video, colour: "text-cat-cyan", has: modality("video") },
  { label: "File", Icon: FileText, colour: "text-warn", has: modality("file") },
  { label: "Tool calling", Icon: Wrench, colour: "text-cat-purple", has: (m) => m.supports_tools === true },
];

function CapabilityIcons({ model }: { model: GatewayModel }) {
  const shown = CAPABILITIES.filter((c) => c.has(model));
  if (shown.length === 0) return null;
  return (
    <span className="flex shrink-0 items-center gap-0.5">
      {shown.map(({ label, Icon, colour }) => (
        <Icon key={label} size={11} className={colour} role="img" aria-label={label} />
      ))}
    </span>
  );
}

export interface ModelPickerProps {
  models: readonly GatewayModel[];
  selectedModel: string | null;
  onSelect(id: string): void;
}

/** The model the next messages ask for, chosen from the gateway's list in a list that opens upwards. */
export function ModelPicker({ models, selectedModel, onSelect }: ModelPickerProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(root, open, close);
  useEscapeKey(open, close);

  const empty = models.length === 0;
  const current = models.find((m) => m.id === selectedModel);
  const label = empty
    ? NO_MODELS_LABEL
    : current
      ? current.display_name || current.id || NO_SELECTION_LABEL
      : NO_SELECTION_LABEL;

  const choose = (id: string) => {
    track("chat.model_changed", { model: id });
    onSelect(id);
    setOpen(false);
  };

  return (
    <div ref={root} className="relative min-w-0 shrink">
      <button
        type="button"
        disabled={empty}
        title={empty ? NO_MODELS_TIP : PICKER_TIP}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex max-w-[240px] items-center gap-1 rounded border border-line bg-surface-overlay px-1.5 py-0.5 font-mono text-[10px] text-fg-muted hover:border-accent focus:border-accent disabled:opacity-60"
        data-testid="model-picker"
      >
        <span className="truncate">{label}</span>
        {current && <CapabilityIcons model={current} />}
        <ChevronDown size={10} className="shrink-0" />
      </button>
      {open && !empty && (
        <div
          role="listbox"
          className="absolute bottom-full left-0 z-20 mb-1 max-h-[60vh] w-[320px] overflow-y-auto rounded border border-line bg-surface-raised py-1 shadow-lg"
        >
          {sortModels(models).map((model) => {
            const selected = model.id === selectedModel;
            const price = priceLabel(model);
            return (
              <div
                key={model.id}
                role="option"
                aria-selected={selected}
                onClick={() => choose(model.id)}
                className={`flex cursor-pointer items-center gap-1.5 px-2 py-1 hover:bg-surface-hover ${selected ? "bg-surface-selected" : ""}`}
              >
                <Check size={11} className={`shrink-0 text-accent ${selected ? "" : "invisible"}`} />
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate font-mono text-[11px] text-fg">{model.display_name || model.id}</span>
                  {price !== null && <span className="text-[9px] tabular-nums text-fg-muted">{price}</span>}
                </span>
                <CapabilityIcons model={model} />
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
