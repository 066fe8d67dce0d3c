import { field, finite, firstOfEach, optionalFlag, optionalText, readList, text, type RawRecord } from "./readRecord";
import type { GatewayModel, InputModality } from "./types";

// The gateway's model list (GET /v1/models, fetched by the model store with a plain request).

const MAX_MODELS = 1000;
const MODALITIES: readonly InputModality[] = ["text", "image", "audio", "video", "file"];

/** A model; without an id it could not be chosen. */
function readModel(r: RawRecord): GatewayModel | null {
  const id = text(r.id);
  if (id === "") return null;
  return {
    id,
    display_name: optionalText(r.display_name),
    input_credits_per_1m: finite(r.input_credits_per_1m),
    output_credits_per_1m: finite(r.output_credits_per_1m),
    input_modalities: Array.isArray(r.input_modalities)
      ? r.input_modalities.filter((m): m is InputModality => MODALITIES.includes(m as InputModality))
      : null,
    supports_tools: optionalFlag(r.supports_tools),
  };
}

/** The answer's `data`, each id once (absent counts as empty). */
export const readModels = (raw: unknown): GatewayModel[] =>
  firstOfEach(readList(field(raw, "data"), "models", readModel, MAX_MODELS), (m) => m.id);
