// The web view group: the list, the view's place in the window, and the inspector, which opens
// docked in the window and so takes room from the page while it is open.
run(async () => {
  await until(async () => (await call('window.is_maximized')).ok === true, 15000);
  const out = {};
  out.list = await call('webview.list');
  out.position = await call('webview.position');
  out.size = await call('webview.size');
  out.inner = await call('window.inner_size');
  const height = window.innerHeight;
  out.open = await call('webview.toggle_devtools');
  out.docked = await until(async () => window.innerHeight < height, 15000);
  out.close = await call('webview.toggle_devtools');
  out.undocked = await until(async () => window.innerHeight === height, 15000);
  report({webview: out});
});
