import type { CategoryOption } from "./useCategoryFilter";

interface Props {
  id: string;
  /** The visually hidden label that names the drop-down. */
  label: string;
  allLabel: string;
  /** The state of `useCategoryFilter`. */
  filter: { options: readonly CategoryOption[]; chosen: string | null; choose(key: string | null): void };
}

/** Shown only when the searched items fall into more than one category. */
export function CategoryFilter({ id, label, allLabel, filter }: Props) {
  const { options, chosen: value, choose: onChange } = filter;
  if (options.length <= 1) return null;
  return (
    <div>
      <label htmlFor={id} className="sr-only">
        {label}
      </label>
      <select
        id={id}
        value={value ?? ""}
        onChange={(e) => onChange(e.target.value === "" ? null : e.target.value)}
        className="rounded-md border border-line bg-surface-input px-2 py-1 text-xs text-fg"
      >
        <option value="">{allLabel}</option>
        {options.map((o) => (
          <option key={o.key} value={o.key}>
            {`${o.label} (${o.count})`}
          </option>
        ))}
      </select>
    </div>
  );
}
