// A page that the test drives one step at a time (tests/e2e/commands_driver.hpp): it polls the
// portal for "/__step<its path>/<n>" and runs each answer as the body of an async function with
// invoke(name, args) and listen(event, handler) in scope, reporting what it gave or threw.
const desk = window.__DESK__;
const invoke = (name, args) => desk.core.invoke(name, args);
const listen = (name, handler) => desk.event.listen(name, handler);
const page = location.pathname;
const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
report({page, ready: true, href: location.href, panel: window.__TL_PANEL_URL,
        bootLang: typeof window.__TL_BOOT_LANG, hasDesk: !!desk,
        innerWidth: window.innerWidth, innerHeight: window.innerHeight});
(async () => {
  for (let step = 1; ; ) {
    let reply = null;
    try {
      reply = await fetch('/__step' + page + '/' + step, {cache: 'no-store'});
    } catch (e) {
      reply = null;
    }
    if (!reply || reply.status !== 200) {
      await pause(25);
      continue;
    }
    const body = await reply.text();
    let result;
    try {
      const value = await new AsyncFunction('invoke', 'listen', body)(invoke, listen);
      result = {page, step, value: value === undefined ? null : value};
    } catch (e) {
      result = {page, step, error: typeof e === 'string' ? e : String(e && e.message)};
    }
    await report(result);
    step++;
  }
})();
