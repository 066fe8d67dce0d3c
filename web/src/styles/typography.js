import plugin from "tailwindcss/plugin";
import typography from "@tailwindcss/typography";

// The typography plugin, its rules keeping out of boxes marked `not-prose` (the chat's tables) by a class
// selector. The plugin writes that test as an attribute selector, `:not(:where([class~="not-prose"],
// [class~="not-prose"] *))` on every rule: WebKit then reads the class attribute of the element and of each
// of its ancestors, for every typography rule and every element of the box. 6,667 one-word paragraphs of an
// answer took 0.7 s to style so, 0.17 s with `.not-prose` (in a standards-mode page, the same test, checked
// by the class's hash).

const NOT_PROSE_ATTRIBUTE = /\[class~="not-prose"\]/g;

const byClass = (selector) => selector.replace(NOT_PROSE_ATTRIBUTE, ".not-prose");

/** The plugin's rules (selectors as keys, nested to any depth) with every selector rewritten. */
function rewriteRules(rules) {
  if (Array.isArray(rules)) return rules.map(rewriteRules);
  if (rules === null || typeof rules !== "object") return rules;
  return Object.fromEntries(Object.entries(rules).map(([key, value]) => [byClass(key), rewriteRules(value)]));
}

const rewriteVariant = (variant) =>
  typeof variant === "string" ? byClass(variant) : Array.isArray(variant) ? variant.map(rewriteVariant) : variant;

const { handler, config } = typography();

export default plugin(
  (api) =>
    handler({
      ...api,
      addComponents: (components, options) => api.addComponents(rewriteRules(components), options),
      addVariant: (name, variant) => api.addVariant(name, rewriteVariant(variant)),
    }),
  config,
);
