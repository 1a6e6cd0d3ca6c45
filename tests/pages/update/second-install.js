// Starts the installer twice, the second time while the first one's exit is on its way; gives
// the first answer and when it came. Follows small-install.js, in one step of
// tests/pages/driven/page.js.
const first = await invoke('talvo_update_install', {});
const firstAt = Date.now();
// The second start comes while the first one's end is on its way.
await new Promise((done) => setTimeout(done, 30));
await invoke('talvo_update_install', {});
return {first, firstAt};
