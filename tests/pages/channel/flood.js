// Page side of the flood tests: fire() sends every dangerous command at once without waiting;
// the outcomes are counted by text ("ok" for any success). `flood` (the installer's size and
// base64 text) is defined before this script.
const counts = {};
const count = (key) => { counts[key] = (counts[key] || 0) + 1; };
const floodCalls = [
  ["talvo_update_begin", { filename: "flood.AppImage", total: flood.size }],
  ["talvo_update_chunk", { data: flood.data }],
  ["talvo_update_install", {}],
  ["talvo_open_app_window", { url: "https://app.talvo.ir/app/flood-child" }],
  ["talvo_signin_mint", { access: "flood" }],
  ["talvo_window_ctl", { op: "close" }],
  ["talvo_app_ready", {}],
];
function fire() {
  for (const [name, args] of floodCalls) {
    try {
      window.__DESK__.core.invoke(name, args).then(() => count("ok"), (error) => count(String(error)));
    } catch (error) {
      count("thrown");
    }
  }
}
