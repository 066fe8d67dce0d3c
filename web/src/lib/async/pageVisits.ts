import { errorText } from "../format/errorText";

/**
 * How a request's answer stays current within a visit:
 * - "newest": only the request of its kind begun last counts; an earlier one's answer is dropped even
 *   when it arrives last (a later filter, search, tab or reload wins).
 * - "fresher": an answer counts unless an answer of a later request of its kind was shown already (a
 *   background refresh need not wait for the newest one, but a slow one never undoes a newer one).
 */
export type AnswerRule = "newest" | "fresher";

/** The check a request makes before its answer may change the page. */
export interface Ticket {
  (): boolean;
  /** Records that this answer is shown: under "fresher" every older answer stops counting. */
  shown(): void;
}

/**
 * The visits of one page, from `start` to the stop it answers. An answer changes the page only during
 * the visit it was asked in and only while its ticket holds; the visit's timers and listeners end with
 * it, so whatever arrives after the user left changes nothing.
 */
export interface PageVisits {
  /** Starts a visit (ending the one before); answers its stop, for a component's effect. */
  start(): () => void;
  stop(): void;
  /** Whether the page is shown now. */
  showing(): boolean;
  /** A check that holds while the visit going on now lasts (never, between visits). */
  during(): () => boolean;
  /** Begins a request of `kind` in the visit going on now. */
  request(kind: string, rule?: AnswerRule): Ticket;
  /** Every answer of `kind` still on its way stops counting. */
  drop(kind: string): void;
  /** Calls `tick` every `ms` until the visit ends or the answered stop is called. */
  every(ms: number, tick: () => void): () => void;
  /** Runs `cleanup` when the visit ends. */
  onStop(cleanup: () => void): void;
}

interface Kind {
  sent: number;
  shown: number;
}

export function pageVisits(): PageVisits {
  let visit = 0;
  let showing = false;
  let kinds = new Map<string, Kind>();
  let cleanups: (() => void)[] = [];

  const stop = () => {
    visit++;
    showing = false;
    const ending = cleanups;
    cleanups = [];
    for (const cleanup of ending) cleanup();
  };

  const during = () => {
    const mine = showing ? visit : -1;
    return () => mine === visit;
  };

  const kindOf = (name: string): Kind => {
    let kind = kinds.get(name);
    if (kind === undefined) kinds.set(name, (kind = { sent: 0, shown: 0 }));
    return kind;
  };

  return {
    start() {
      stop();
      showing = true;
      kinds = new Map();
      return stop;
    },
    stop,
    showing: () => showing,
    during,
    request(name, rule = "newest") {
      const open = during();
      const kind = kindOf(name);
      const mine = ++kind.sent;
      const ticket = (
        rule === "newest" ? () => open() && mine === kind.sent : () => open() && mine > kind.shown
      ) as Ticket;
      ticket.shown = () => {
        kind.shown = Math.max(kind.shown, mine);
      };
      return ticket;
    },
    drop(name) {
      const kind = kindOf(name);
      kind.shown = ++kind.sent;
    },
    every(ms, tick) {
      if (!showing) return () => {};
      const timer = setInterval(tick, ms);
      const end = () => clearInterval(timer);
      cleanups.push(end);
      return end;
    },
    onStop(cleanup) {
      if (showing) cleanups.push(cleanup);
      else cleanup();
    },
  };
}

/**
 * The usual load: the `loading` flag on and the `error` cleared while it runs; then, while `current()`
 * holds, the answer's fields (and the `loaded` flag on, when the state has one) or the failure's text
 * (`fallback` for one without a message), and the flag off. What was shown before stays under an error;
 * `loaded` says whether there is any (see `LoadedContent`).
 */
export async function loadInto<S extends object>(
  set: (fields: Partial<S>) => void,
  current: () => boolean,
  flags: { loading: NoInfer<keyof S>; error: NoInfer<keyof S>; loaded?: NoInfer<keyof S> },
  request: () => Promise<NoInfer<Partial<S>>>,
  fallback?: string,
): Promise<void> {
  set({ [flags.loading]: true, [flags.error]: null } as Partial<S>);
  try {
    const fields = await request();
    if (current()) set(flags.loaded === undefined ? fields : ({ ...fields, [flags.loaded]: true } as Partial<S>));
  } catch (error) {
    if (current()) set({ [flags.error]: errorText(error, fallback) } as Partial<S>);
  } finally {
    if (current()) set({ [flags.loading]: false } as Partial<S>);
  }
}
