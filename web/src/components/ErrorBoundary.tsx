import { Component, type ErrorInfo, type ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { errorText } from "../lib/format/errorText";
import { track } from "../lib/telemetry/telemetry";

export const AREA_FAILED_SUFFIX = " could not be shown.";
export const RELOAD_LABEL = "Reload";
export const UNKNOWN_ERROR = "Unknown error";
/** The telemetry action of a view that failed to render. */
export const VIEW_ERROR_ACTION = "ui.error";

/** How much of an error's text and component stack goes into a telemetry event. */
const REPORT_CHARS = 500;

interface Props {
  /** What the area is called where it fails, e.g. "Chat" or "Overview". */
  area: string;
  children: ReactNode;
  /**
   * What to show in place of the area once it failed, instead of the failure and Reload: for a part
   * whose drawing fails the same way each time, such as one message whose content cannot be drawn.
   */
  fallback?: (error: unknown) => ReactNode;
  /** Told once per failure, after it is shown. */
  onError?: (error: unknown) => void;
}

interface State {
  error: unknown;
  failed: boolean;
}

/**
 * Keeps a failure in one view from blanking the window: the area shows what failed and a way to draw it
 * again, and the failure is reported to telemetry. The rest of the window goes on working.
 */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    track(VIEW_ERROR_ACTION, {
      area: this.props.area,
      message: errorText(error, UNKNOWN_ERROR).slice(0, REPORT_CHARS),
      component_stack: (info.componentStack ?? "").trim().slice(0, REPORT_CHARS),
    });
    this.props.onError?.(error);
  }

  private readonly reload = () => this.setState({ error: null, failed: false });

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    if (this.props.fallback) return this.props.fallback(this.state.error);
    return (
      <div
        role="alert"
        className="m-3 flex flex-col items-start gap-2 rounded border border-danger-line bg-danger-bg p-3 text-sm"
      >
        <div className="flex items-center gap-1.5 font-medium text-danger">
          <TriangleAlert size={14} className="shrink-0" />
          {this.props.area + AREA_FAILED_SUFFIX}
        </div>
        <div className="wrap-anywhere font-mono text-xs text-fg-muted">
          {errorText(this.state.error, UNKNOWN_ERROR)}
        </div>
        <button
          type="button"
          onClick={this.reload}
          className="rounded border border-line bg-surface px-2.5 py-1 text-xs text-fg hover:bg-surface-hover"
        >
          {RELOAD_LABEL}
        </button>
      </div>
    );
  }
}
