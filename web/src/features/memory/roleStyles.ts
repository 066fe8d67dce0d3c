// How a stored message's role is labelled and coloured: the bar beside the row and the label.

export interface RoleStyle {
  label: string;
  bar: string;
  text: string;
}

const ROLE_STYLES: Record<string, RoleStyle> = {
  user: { label: "user", bar: "bg-accent", text: "text-cat-blue" },
  assistant: { label: "agent", bar: "bg-cat-teal", text: "text-cat-teal" },
  system: { label: "system", bar: "bg-fg-muted", text: "text-fg-muted" },
  system_prompt: { label: "soul", bar: "bg-fg-muted", text: "text-cat-purple" },
  tool_call: { label: "tool↑", bar: "bg-cat-yellow", text: "text-cat-yellow" },
  tool_result: { label: "tool↓", bar: "bg-cat-yellow", text: "text-cat-yellow" },
  error: { label: "error", bar: "bg-danger", text: "text-danger" },
};

/** Any other role is labelled by itself, in neutral colours. */
export function roleStyle(role: string): RoleStyle {
  return Object.hasOwn(ROLE_STYLES, role) ? ROLE_STYLES[role] : { label: role, bar: "bg-line", text: "text-fg-muted" };
}
