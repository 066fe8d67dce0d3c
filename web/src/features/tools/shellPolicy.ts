import type { ShellExecPolicy } from "../../lib/daemon/records";

export interface ShellExecPolicyChoice {
  value: ShellExecPolicy;
  label: string;
  description: string;
  /** Colour token of the choice when it is the current one, and of the rows' policy badge. */
  colour: string;
}

export const SHELL_EXEC_POLICY_CHOICES: readonly ShellExecPolicyChoice[] = [
  { value: "deny", label: "Deny", description: "Always refuse shell commands (safe default)", colour: "danger" },
  { value: "allow", label: "Allow", description: "Execute without prompting (trusted local use)", colour: "success" },
  {
    value: "require_approval",
    label: "Require Approval",
    description: "Ask for user approval before each command",
    colour: "warn",
  },
];

/** The toolset whose tools the policy governs. */
export const SHELL_TOOLSET = "terminal";

/** The choice for a policy read from the daemon; a value the page does not know has none. */
export function policyChoice(policy: string | null): ShellExecPolicyChoice | undefined {
  return SHELL_EXEC_POLICY_CHOICES.find((c) => c.value === policy);
}
