window.__TL_PANEL_URL={{PANEL_URL}};
