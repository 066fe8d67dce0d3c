import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// Vitest runs without globals, so Testing Library cannot register its own unmount after each test.
afterEach(cleanup);

// Many component tests talk to the stand-in gateway over loopback; on a busy machine an answer can take
// longer than Testing Library's one-second default. A condition that never holds still fails.
configure({ asyncUtilTimeout: 5000 });
