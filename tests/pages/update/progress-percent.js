// Two downloads with totals near the rounding edges, the second one overrun; gives the install
// answer and the progress events. Follows helpers.js, in one step of
// tests/pages/driven/page.js.
const piece = (n) => btoa('x'.repeat(n));
await invoke('talvo_update_begin', {filename: 'tool.AppImage', total: 200});
await invoke('talvo_update_chunk', {data: piece(1)});
await invoke('talvo_update_chunk', {data: piece(198)});
await invoke('talvo_update_begin', {filename: 'tool.AppImage', total: 201});
await invoke('talvo_update_chunk', {data: piece(1)});
await invoke('talvo_update_chunk', {data: piece(250)});
let install;
try { install = await invoke('talvo_update_install', {}); } catch (e) { install = {error: e}; }
return {install, events: await progressEvents(4)};
