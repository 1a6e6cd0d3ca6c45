window.__TL_PANEL_URL={{PANEL_URL}};
window.__TL_BOOT_LANG={{BOOT_LANG}};
