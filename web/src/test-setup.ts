import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { LOADED_MACHINE_WAIT } from "./lib/testing/waits.testkit";

// Vitest runs without globals, so Testing Library cannot register its own unmount after each test.
afterEach(cleanup);

// Component tests let the stand-ins answer late on purpose (up to 800 ms), and rendering on a machine busy
// with the whole test command can take many times longer than Testing Library's one-second default.
configure({ asyncUtilTimeout: LOADED_MACHINE_WAIT.timeout });
