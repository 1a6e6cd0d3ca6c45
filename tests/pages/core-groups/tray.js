// The tray group: an icon made, changed, found and removed. The test declares icons, the folder
// for the icon pictures, before this.
run(async () => {
  const out = {};
  const image = (await call('image.new', {rgba: Array(22 * 22 * 4).fill(90), width: 22, height: 22})).ok;
  const menu = (await call('menu.new', {items: [{id: 'show', text: 'Show'}]})).ok;
  const tray = await call('tray.new', {id: 'main-tray', icon: image, menu: menu.rid,
                                       title: 'Skyfold', tooltip: 'Skyfold tray'});
  out.tray = tray;
  const rid = tray.ok.rid;
  out.duplicate = await call('tray.new', {id: 'main-tray'});
  out.get = await call('tray.get_by_id', {id: 'main-tray'});
  out.get_none = await call('tray.get_by_id', {id: 'nope'});
  out.temp = await call('tray.set_temp_dir_path', {rid: rid, path: icons});
  out.temp_relative = await call('tray.set_temp_dir_path', {rid: rid, path: 'relative'});
  out.title = await call('tray.set_title', {rid: rid, title: 'New title'});
  out.tooltip = await call('tray.set_tooltip', {rid: rid, tooltip: 'Tip'});
  out.hidden = await call('tray.set_visible', {rid: rid, visible: false});
  out.shown = await call('tray.set_visible', {rid: rid, visible: true});
  out.template = await call('tray.set_icon_as_template', {rid: rid, as_template: true});
  out.left = await call('tray.set_menu_on_left_click', {rid: rid, enabled: false});
  out.show_left = await call('tray.set_show_menu_on_left_click', {rid: rid, enabled: true});
  out.menu_none = await call('tray.set_menu', {rid: rid, menu: null});
  out.menu = await call('tray.set_menu', {rid: rid, menu: menu.rid});
  out.icon_path_bad = await call('tray.set_icon', {rid: rid, icon: 'relative.png'});
  report({tray: out});
  await go('remove');
  const gone = {};
  gone.remove = await call('tray.remove_by_id', {id: 'main-tray'});
  gone.remove_again = await call('tray.remove_by_id', {id: 'main-tray'});
  gone.get = await call('tray.get_by_id', {id: 'main-tray'});
  gone.set = await call('tray.set_title', {rid: rid, title: 'x'});
  const second = (await call('tray.new', {})).ok;
  gone.second = second;
  gone.close = await call('resources.close', {rid: second.rid});
  gone.second_get = await call('tray.get_by_id', {id: second.id});
  gone.kept = await call('tray.new', {id: 'kept', icon: image, menu: menu.rid});
  report({removed: gone});
});
