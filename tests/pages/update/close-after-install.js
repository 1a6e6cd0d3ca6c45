// Starts the installer, then closes the window during the installer's head start. Follows
// small-install.js, in one step of tests/pages/driven/page.js.
await invoke('talvo_update_install', {});
// Once this answer is on its way, and while the installer's head start still runs.
setTimeout(() => invoke('talvo_window_ctl', {op: 'close'}), 300);
return 'closing';
