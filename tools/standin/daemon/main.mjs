// Entry point of the stand-in agent daemon: `zudodure-daemon serve --config PATH`.
// Test equipment and the offline demo back end; never part of the product.
import { parseServeArgs, readDaemonConfig } from "./config.mjs";
import { PARENT_PID_ENV, parentPidFromEnv, watchParent, watchStdin } from "./lifetime.mjs";
import { createDaemon } from "./server.mjs";

const NAME = "zudodure-daemon";
// Pace of streamed events; the demo streams visibly, tests may set it to 0.
const STEP_ENV = "ZUDODURE_STANDIN_STEP_MS";
// "1": watch neither standard input nor the application, as a daemon that does not is free to; tests use it
// to see that the application ends such a daemon itself.
const IGNORE_APP_ENV = "ZUDODURE_STANDIN_IGNORE_APP";
const DEFAULT_STEP_MS = 40;

function stepMsFromEnv(env) {
  const text = env[STEP_ENV];
  return text !== undefined && /^[0-9]{1,6}$/.test(text) ? Number(text) : DEFAULT_STEP_MS;
}

function exitBecause(reason) {
  console.log(`${NAME}: ${reason}, exiting`);
  process.exit(0);
}

async function main(argv) {
  let args;
  try {
    args = parseServeArgs(argv);
  } catch (error) {
    console.error(error.message);
    process.exit(2);
  }

  // Watch the application first, so that nothing below can leave an orphan behind.
  if (process.env[IGNORE_APP_ENV] === "1") {
    console.log(`${NAME}: ${IGNORE_APP_ENV} is set: not watching the application`);
  } else {
    watchStdin(process.stdin, () => exitBecause("standard input closed"));
    const parentPid = parentPidFromEnv(process.env);
    if (parentPid !== null) watchParent(parentPid, () => exitBecause(`parent process ${parentPid} is gone`));
    else if (process.env[PARENT_PID_ENV] !== undefined)
      console.error(`${NAME}: ignoring ${PARENT_PID_ENV}: not a process id`);
  }

  let config;
  try {
    config = await readDaemonConfig(args.configPath);
  } catch (error) {
    console.error(`${NAME}: cannot use ${args.configPath}: ${error.message}`);
    process.exit(1);
  }

  const { listen } = createDaemon({
    ...config,
    stepMs: stepMsFromEnv(process.env),
    log: (line) => console.log(`${NAME}: ${line}`),
  });
  try {
    const { host, port } = await listen();
    console.log(`${NAME} listening on ${host}:${port}`);
  } catch (error) {
    console.error(`${NAME}: cannot listen on ${config.host}:${config.port}: ${error.message}`);
    process.exit(1);
  }
}

main(process.argv.slice(2));
