import { useLayoutEffect, useRef, type CSSProperties, type ReactNode, type RefObject } from "react";
import { useFocusReturn } from "./useFocusReturn";
import { useLatest } from "./useLatest";

// Dialogs open one over another (the pairing question may arrive over any of them): only the topmost
// answers the keyboard.
const openDialogs: object[] = [];

const FIELDS = "input:not([type=hidden]), select, textarea";
const TABBABLE = "a[href], button, input:not([type=hidden]), select, textarea, [tabindex]";

function shown(e: HTMLElement): boolean {
  // Where the web view cannot tell (the test environment), count every element as shown.
  return typeof e.checkVisibility !== "function" || e.checkVisibility({ visibilityProperty: true });
}

function usable(e: HTMLElement): boolean {
  return !(e as HTMLButtonElement).disabled && !e.closest("[inert]") && shown(e);
}

function tabbablesIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((e) => e.tabIndex >= 0 && usable(e));
}

/**
 * Where Tab (or Shift+Tab) from the control at `at` must go instead of where the web view would take it:
 * round from one end to the other, and back in from outside (`at` -1). None: the web view's own order holds.
 */
function wrapTarget(inside: HTMLElement[], at: number, backwards: boolean): HTMLElement | undefined {
  const last = inside.length - 1;
  if (backwards) return at <= 0 ? inside[last] : undefined;
  return at === -1 || at === last ? inside[0] : undefined;
}

/**
 * Keeps the keyboard inside a modal dialog while it is shown: on opening the focus moves to its first
 * field (or to the dialog itself when it has none, unless a child took it already), Tab and Shift+Tab
 * wrap around inside it, Escape calls `onCancel`, and on closing the focus goes back to the control that
 * had it before.
 */
function useModalFocus(box: RefObject<HTMLElement | null>, cancel: RefObject<(() => void) | null>) {
  useFocusReturn(box);
  useLayoutEffect(() => {
    const root = box.current;
    if (root === null) return;
    const token = {};
    openDialogs.push(token);
    if (!root.contains(document.activeElement)) {
      const field = [...root.querySelectorAll<HTMLElement>(FIELDS)].find(usable);
      (field ?? root).focus();
    }

    const onKey = (e: KeyboardEvent) => {
      if (openDialogs.at(-1) !== token || e.isComposing || e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.key === "Escape") {
        if (cancel.current === null) return;
        e.preventDefault();
        e.stopPropagation();
        cancel.current();
        return;
      }
      // The web view names Shift+Tab's key "Unidentified" (the toolkit's left-tab key); its code is Tab.
      if (e.key !== "Tab" && e.code !== "Tab") return;
      const inside = tabbablesIn(root);
      if (inside.length === 0) {
        e.preventDefault();
        root.focus();
        return;
      }
      const next = wrapTarget(inside, inside.indexOf(document.activeElement as HTMLElement), e.shiftKey);
      if (next !== undefined) {
        e.preventDefault();
        next.focus();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      openDialogs.splice(openDialogs.indexOf(token), 1);
    };
  }, [box, cancel]);
}

export interface ModalProps {
  /** Escape: the dialog's Cancel. Without it (or while `cancelDisabled`) Escape does nothing. */
  onCancel?(): void;
  cancelDisabled?: boolean;
  /** A click on the backdrop itself; without it such a click does nothing. */
  onBackdropClick?(): void;
  /** Classes of the full-window backdrop; without them the dialog stands alone (a sheet over one area). */
  backdropClassName?: string;
  className: string;
  style?: CSSProperties;
  labelledBy?: string;
  label?: string;
  testId?: string;
  backdropTestId?: string;
  children: ReactNode;
}

/** A modal dialog: the frame every dialog of the dashboard is drawn in, with its keyboard behaviour. */
export function Modal({
  onCancel,
  cancelDisabled = false,
  onBackdropClick,
  backdropClassName,
  className,
  style,
  labelledBy,
  label,
  testId,
  backdropTestId,
  children,
}: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  const cancel = useLatest(onCancel !== undefined && !cancelDisabled ? onCancel : null);
  useModalFocus(box, cancel);

  const dialog = (
    <div
      ref={box}
      role="dialog"
      aria-modal="true"
      aria-labelledby={labelledBy}
      aria-label={label}
      tabIndex={-1}
      className={className}
      style={style}
      data-testid={testId}
    >
      {children}
    </div>
  );
  if (backdropClassName === undefined) return dialog;
  return (
    <div
      className={backdropClassName}
      data-testid={backdropTestId}
      onClick={(e) => {
        if (e.target === e.currentTarget) onBackdropClick?.();
      }}
    >
      {dialog}
    </div>
  );
}
