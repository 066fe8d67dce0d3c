import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FRAME_BACKSTOP_MS, FrameTask } from "./frameScheduler";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("FrameTask", () => {
  it("runs once before the next frame however often it was asked for", () => {
    const work = vi.fn();
    const task = new FrameTask(work);
    task.request();
    task.request();
    task.request();
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(work).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(FRAME_BACKSTOP_MS * 2);
    expect(work).toHaveBeenCalledTimes(1);
    task.request();
    vi.advanceTimersToNextFrame();
    expect(work).toHaveBeenCalledTimes(2);
  });

  it("still runs when no frame comes (a hidden window)", () => {
    vi.stubGlobal("requestAnimationFrame", () => 0);
    const work = vi.fn();
    new FrameTask(work).request();
    vi.advanceTimersByTime(FRAME_BACKSTOP_MS - 1);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("does nothing after a cancel", () => {
    const work = vi.fn();
    const task = new FrameTask(work);
    task.request();
    task.cancel();
    vi.advanceTimersByTime(FRAME_BACKSTOP_MS * 2);
    expect(work).not.toHaveBeenCalled();
  });
});
