// Page side of the channel tests: run({key, name, args} | {key, listen}) calls one after the
// other and gives an object of outcomes: {"ok": value} or {"error": message, "type": typeof
// message}.
function settle(promise) {
  return Promise.resolve(promise).then(
    (value) => ({ ok: typeof value === "function" ? "function" : value === undefined ? null : value }),
    (error) => ({ error: error, type: typeof error }));
}
async function run(calls) {
  const out = { page: location.href };
  for (const call of calls) {
    try {
      const desk = window.__DESK__;
      const pending = "listen" in call ? desk.event.listen(call.listen, () => {})
                    : "args" in call ? desk.core.invoke(call.name, call.args)
                    : desk.core.invoke(call.name);
      out[call.key] = await settle(pending);
    } catch (error) {
      out[call.key] = { thrown: String(error) };
    }
  }
  return out;
}
