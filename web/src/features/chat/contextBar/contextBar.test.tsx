import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { GatewayModel } from "../../../lib/api/types";
import { useModelStore } from "../../../lib/agents/modelStore";
import { SELECTED_MODEL_KEY } from "../../../lib/settings/keys";
import { renderInScope, resetChatStores, setRuntime } from "../chat.testkit";
import { ContextBar, fillClass, fillWidth } from "./ContextBar";
import { contextRatio, formatCredits, formatTokens, modelName, priceLabel, sortModels } from "./modelText";
import { ModelPicker, NO_MODELS_LABEL, NO_MODELS_TIP, PICKER_TIP } from "./ModelPicker";

vi.mock("../../../lib/telemetry/telemetry", () => ({ track: vi.fn() }));
import { track } from "../../../lib/telemetry/telemetry";

const model = (id: string, extra: Partial<GatewayModel> = {}): GatewayModel => ({
  id,
  display_name: null,
  input_credits_per_1m: null,
  output_credits_per_1m: null,
  input_modalities: null,
  supports_tools: null,
  ...extra,
});

describe("the bar's texts", () => {
  it.each([
    [950, "950"],
    [1000, "1.0k"],
    [128000, "128.0k"],
    [999999, "1000.0k"],
    [1500000, "1.5M"],
    [0, "0"],
    [undefined, "—"],
    [Number.NaN, "—"],
  ])("%s tokens read %s", (count, text) => {
    expect(formatTokens(count)).toBe(text);
  });

  it.each([
    [0, 128000, 0],
    [64000, 128000, 0.5],
    [200000, 128000, 1],
    [5, 0, 0],
    [5, -1, 0],
    // A usage report without a window is unknown, never NaN.
    [5, undefined, 0],
    [undefined, 128000, 0],
  ])("%s prompt tokens in a window of %s fill %s", (prompt, window, ratio) => {
    expect(contextRatio(prompt, window)).toBe(ratio);
  });

  it.each([
    [0, 0, false, "0%", "bg-success-strong"],
    [1000, 1000 / 128000, false, "2%", "bg-success-strong"],
    [64000, 0.5, false, "50%", "bg-success-strong"],
    [96000, 0.75, false, "75%", "bg-warn-strong"],
    [120000, 120000 / 128000, false, "94%", "bg-danger-strong"],
    [130000, 1, false, "100%", "bg-danger-strong"],
    [64000, 0.5, true, "50%", "bg-accent animate-pulse"],
  ])("%s prompt tokens (ratio %s, running %s) fill %s in %s", (prompt, ratio, running, width, colour) => {
    expect(fillWidth(prompt, ratio)).toBe(width);
    expect(fillClass(ratio, running)).toBe(colour);
  });

  it.each<[number | null | undefined, number | null | undefined, string | null]>([
    [150, 600, "150 / 600 cr·1M"],
    [0.5, 2, "0.50 / 2 cr·1M"],
    [2500, 3000, "2.5k / 3k cr·1M"],
    [0, 0, "Free"],
    [0, undefined, "Free"],
    [null, 3, "0 / 3 cr·1M"],
    [undefined, null, null],
  ])("prices %s and %s read %j", (input, output, label) => {
    expect(priceLabel(model("m", { input_credits_per_1m: input, output_credits_per_1m: output }))).toBe(label);
  });

  it.each([
    [999.5, "999.50"],
    [1000, "1k"],
    [1250, "1.3k"],
  ])("%s credits read %s", (amount, text) => {
    expect(formatCredits(amount)).toBe(text);
  });

  it("names a model by its display name, else its id, trimmed", () => {
    expect(modelName(model(" id ", { display_name: "  Nice Name " }))).toBe("Nice Name");
    expect(modelName(model(" id ", { display_name: null }))).toBe("id");
  });

  it("lists the paid models first, then by name regardless of case and accents, keeping ties in order", () => {
    const models = [
      model("z", { display_name: "Zeta" }),
      model("a", { display_name: "alpha" }),
      model("p", { display_name: "Zideve Paid Max" }),
      model("e1", { display_name: "Éclair" }),
      model("e2", { display_name: "eclair" }),
    ];
    expect(sortModels(models).map((m) => m.id)).toEqual(["p", "a", "e1", "e2", "z"]);
  });
});

describe("ContextBar", () => {
  const fetchModels = vi.fn(async () => {});
  beforeEach(() => {
    resetChatStores();
    localStorage.clear();
    fetchModels.mockClear();
    useModelStore.setState({ models: [], selectedModel: null, loading: false, fetchModels });
  });

  it("shows a fresh agent as 0/128.0k with an empty bar", () => {
    renderInScope(<ContextBar />);
    expect(screen.getByTestId("context-text")).toHaveTextContent(/^0\/128\.0k$/);
    expect(screen.getByTestId("context-fill").style.width).toBe("0%");
  });

  it("shows the last usage, and a pulsing ellipsis while a run is active", () => {
    setRuntime({
      tokenUsage: { promptTokens: 96000, completionTokens: 1, totalTokens: 96001, contextWindow: 128000 },
      activeRunId: "run-1",
    });
    renderInScope(<ContextBar />);
    expect(screen.getByTestId("context-text")).toHaveTextContent(/^96\.0k\/128\.0k…$/);
    expect(screen.getByTestId("context-fill")).toHaveClass("context-bar-fill", "bg-accent");
    expect(screen.getByTestId("context-fill").style.width).toBe("75%");
  });

  it("draws a report without a context window as unknown, not as NaN", () => {
    setRuntime({ tokenUsage: { promptTokens: 5000 } as never });
    renderInScope(<ContextBar />);
    expect(screen.getByTestId("context-text")).toHaveTextContent(/^5\.0k\/—$/);
    expect(screen.getByTestId("context-fill").style.width).toBe("2%");
  });

  it("fetches the models when the agent is connected, and again when it connects", () => {
    setRuntime({ status: "connected" });
    renderInScope(<ContextBar />);
    expect(fetchModels).toHaveBeenCalledTimes(1);
    act(() => setRuntime({ status: "disconnected" }));
    expect(fetchModels).toHaveBeenCalledTimes(1);
    act(() => setRuntime({ status: "connected" }));
    expect(fetchModels).toHaveBeenCalledTimes(2);
  });

  it("chooses a model through the store, which keeps the choice", () => {
    useModelStore.setState({ models: [model("m1"), model("m2", { display_name: "Model Two" })], selectedModel: "m1" });
    renderInScope(<ContextBar />);
    fireEvent.click(screen.getByTitle(PICKER_TIP));
    fireEvent.click(screen.getByRole("option", { name: /Model Two/ }));
    expect(useModelStore.getState().selectedModel).toBe("m2");
    expect(localStorage.getItem(SELECTED_MODEL_KEY)).toBe("m2");
    expect(screen.getByTitle(PICKER_TIP)).toHaveTextContent("Model Two");
  });
});

describe("ModelPicker", () => {
  const MODELS = [
    model("zeta", { display_name: "Zeta", input_credits_per_1m: 150, output_credits_per_1m: 600 }),
    model("alpha", { display_name: "alpha", input_modalities: ["text", "image"], supports_tools: true }),
    model("paid", { display_name: "Zideve Paid Max", input_credits_per_1m: 0 }),
  ];
  afterEach(() => vi.mocked(track).mockClear());

  function picker(selectedModel: string | null = "alpha", models = MODELS) {
    const onSelect = vi.fn();
    renderInScope(<ModelPicker models={models} selectedModel={selectedModel} onSelect={onSelect} />);
    return { onSelect, button: screen.getByRole("button") };
  }

  it("with no models reads — no models —, is disabled and cannot open", () => {
    const { button } = picker(null, []);
    expect(button).toHaveTextContent(NO_MODELS_LABEL);
    expect(button).toHaveAttribute("title", NO_MODELS_TIP);
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it.each([
    ["alpha", "alpha", ["Text", "Vision", "Tool calling"]],
    ["paid", "Zideve Paid Max", []],
    ["gone", "Select model", []],
  ])("with %s selected reads %s with its capability icons", (selected, label, icons) => {
    const { button } = picker(selected);
    expect(button).toHaveTextContent(label);
    expect(
      within(button)
        .queryAllByRole("img")
        .map((i) => i.getAttribute("aria-label")),
    ).toEqual(icons);
  });

  it("lists the models in order, marks the selected one, and shows prices", () => {
    const { button } = picker();
    fireEvent.click(button);
    const rows = screen.getAllByRole("option");
    expect(rows.map((r) => r.textContent)).toEqual(["Zideve Paid MaxFree", "alpha", "Zeta150 / 600 cr·1M"]);
    expect(rows.map((r) => r.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
  });

  it("choosing a model, also the selected one, tells the owner, records it once and closes", () => {
    const { button, onSelect } = picker();
    fireEvent.click(button);
    fireEvent.click(screen.getByRole("option", { name: /alpha/ }));
    expect(onSelect).toHaveBeenCalledWith("alpha");
    expect(track).toHaveBeenCalledTimes(1);
    expect(track).toHaveBeenCalledWith("chat.model_changed", { model: "alpha" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it.each([
    ["a press outside", () => fireEvent.mouseDown(document.body)],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a second click", () => fireEvent.click(screen.getByRole("button"))],
  ])("closes on %s", (_name, close) => {
    const { button, onSelect } = picker();
    fireEvent.click(button);
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    close();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onSelect).not.toHaveBeenCalled();
  });
});
