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

// The same calls, `rounds` times over, all made before any answer is awaited: gives the
// outcomes of the first round, and the keys whose outcome differed in any later round.
async function runAtOnce(calls, rounds) {
  const sent = [];
  for (let round = 0; round < rounds; round++) {
    for (const call of calls) {
      const desk = window.__DESK__;
      sent.push(settle("args" in call ? desk.core.invoke(call.name, call.args)
                                      : desk.core.invoke(call.name)));
    }
  }
  const outcomes = await Promise.all(sent);
  const out = { page: location.href, differing: [] };
  calls.forEach((call, i) => { out[call.key] = outcomes[i]; });
  for (let i = calls.length; i < outcomes.length; i++) {
    const key = calls[i % calls.length].key;
    if (JSON.stringify(outcomes[i]) !== JSON.stringify(out[key]) && !out.differing.includes(key)) {
      out.differing.push(key);
    }
  }
  return out;
}
