// Work that should run once per displayed frame, however many times it was asked for in between: streamed
// events arrive far faster than the screen can show them.

/** A hidden window gets no animation frames; this timer makes sure the work still runs. */
export const FRAME_BACKSTOP_MS = 100;

/** One piece of work, run before the next frame is drawn once it has been requested. */
export class FrameTask {
  private frame: number | null = null;
  private backstop: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly work: () => void) {}

  /** Asks for the work before the next frame; asking again before then runs it once. */
  request(): void {
    if (this.backstop !== null) return;
    if (typeof requestAnimationFrame === "function") this.frame = requestAnimationFrame(() => this.run());
    this.backstop = setTimeout(() => this.run(), FRAME_BACKSTOP_MS);
  }

  /** Forgets a pending request; the owner did the work itself. */
  cancel(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    if (this.backstop !== null) clearTimeout(this.backstop);
    this.frame = null;
    this.backstop = null;
  }

  private run(): void {
    this.cancel();
    this.work();
  }
}
