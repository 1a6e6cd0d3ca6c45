// Helpers of the core command group pages. The page itself gives report(value), which posts
// the value to the portal for the test to read.

// call() answers {ok: value} or {err: message}, so that one report can hold failures too.
const inv = (name, args) => window.__DESK__.core.invoke(name, args === undefined ? {} : args);
async function call(name, args) {
  try {
    return {ok: await inv(name, args)};
  } catch (e) {
    return {err: String(e)};
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `test` until it holds; false when `ms` milliseconds pass first.
async function until(test, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await test()) return true;
    await sleep(100);
  }
  return false;
}

// Waits until the test scripts /go/<name>, so that it can look at the screen between steps;
// gives the body the test answered with.
async function go(name) {
  for (;;) {
    try {
      const answer = await fetch('/go/' + name);
      if (answer.status === 200) return await answer.text();
    } catch (e) {}
    await sleep(100);
  }
}

// Runs the steps of a page; a step that throws ends them with a report of what went wrong.
function run(steps) {
  steps().catch((e) => report({fatal: String(e)}));
}
