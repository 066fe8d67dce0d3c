// How long a test waits for a condition that holds once the machine gets to it. A loaded machine (a native
// build beside the tests, every core busy) makes rendering and in-process requests many times slower than on
// a quiet one; a condition that never holds still fails, only later. Well inside the tests' own limit
// (vite.config.ts), so that limit is left for a test that hangs.
export const LOADED_MACHINE_WAIT = { timeout: 15_000 } as const;
