// In a window whose label the capability does not cover: one command of each group, each
// refused.
run(async () => {
  const out = {};
  for (const [name, args] of [
      ['window.is_maximized', {}], ['window.inner_size', {}], ['window.toggle_maximize', {}],
      ['app.name', {}], ['app.register_listener', {event: 'theme-changed'}],
      ['path.join', {paths: ['a']}], ['path.resolve_directory', {directory: 'home'}],
      ['webview.list', {}], ['webview.toggle_devtools', {}],
      ['image.new', {rgba: [0, 0, 0, 0], width: 1, height: 1}], ['resources.close', {rid: 1}],
      ['menu.new', {}], ['menu.set_as_window_menu', {rid: 1}], ['tray.new', {}]])
    out[name] = await call(name, args);
  report({refused: out});
});
