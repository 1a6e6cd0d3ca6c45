// The menu group: menus built, read and changed, with the errors of bad items and bad nesting.
run(async () => {
  const out = {};
  const icon = (await call('image.new', {rgba: Array(16 * 16 * 4).fill(200), width: 16, height: 16})).ok;
  const menu = (await call('menu.new', {id: 'root', items: [
    {id: 'open', text: 'Open', accelerator: 'Ctrl+O'},
    {kind: 'separator'},
    {id: 'wrap', text: 'Wrap', checked: false},
    {id: 'more', text: 'More', items: [{id: 'deep', text: 'Deep'}]}]})).ok;
  out.menu = menu;
  out.items = await call('menu.items', {rid: menu.rid});
  const open = out.items.ok[0].rid, wrap = out.items.ok[2].rid, more = out.items.ok[3].rid;
  out.get_deep = await call('menu.get', {rid: menu.rid, id: 'deep'});
  out.get_none = await call('menu.get', {rid: menu.rid, id: 'nothing'});
  out.text = await call('menu.text', {rid: open});
  await call('menu.set_text', {rid: open, text: 'Open…'});
  out.text_after = await call('menu.text', {rid: open});
  await call('menu.set_enabled', {rid: open, enabled: false});
  out.enabled = await call('menu.is_enabled', {rid: open});
  await call('menu.set_checked', {rid: wrap, checked: true});
  out.checked = await call('menu.is_checked', {rid: wrap});
  out.check_normal = await call('menu.is_checked', {rid: open});
  out.icon = await call('menu.set_icon', {rid: open, icon: icon});
  out.icon_bad = await call('menu.set_icon', {rid: open, icon: menu.rid});
  out.accel = await call('menu.set_accelerator', {rid: open, accelerator: 'Ctrl+Shift+P'});
  out.accel_bad = await call('menu.set_accelerator', {rid: open, accelerator: 'Hyper+'});
  const extra = (await call('menu.new', {kind: 'normal', id: 'extra', text: 'Extra'})).ok;
  await call('menu.prepend', {rid: menu.rid, items: [extra.rid]});
  await call('menu.insert', {rid: menu.rid, items: [{id: 'ins', text: 'Inserted'}], position: 2});
  await call('menu.append', {rid: menu.rid, items: [{id: 'last', text: 'Last'}]});
  out.ids = (await call('menu.items', {rid: menu.rid})).ok.map((i) => i.id);
  out.insert_far = await call('menu.insert', {rid: menu.rid, items: [extra.rid], position: 99});
  out.remove = await call('menu.remove', {rid: menu.rid, item: extra.rid});
  out.remove_again = await call('menu.remove', {rid: menu.rid, item: extra.rid});
  out.remove_at = await call('menu.remove_at', {rid: menu.rid, position: 0});
  out.remove_at_far = await call('menu.remove_at', {rid: menu.rid, position: 99});
  out.ids_after = (await call('menu.items', {rid: menu.rid})).ok.map((i) => i.id);
  out.self = await call('menu.append', {rid: more, items: [more]});
  out.menu_as_item = await call('menu.append', {rid: more, items: [menu.rid]});
  out.items_of_item = await call('menu.items', {rid: open});
  const def = (await call('menu.create_default')).ok;
  out.default_ids = (await call('menu.items', {rid: def.rid})).ok.map((i) => i.id);
  out.default_copy = await call('menu.get', {rid: def.rid, id: 'copy'});
  out.help = await call('menu.set_as_help_menu', {rid: more});
  out.windows = await call('menu.set_as_windows_menu', {rid: more});
  out.help_menu = await call('menu.set_as_help_menu', {rid: menu.rid});
  out.unknown_kind = await call('menu.new', {kind: 'radio'});
  // Descriptions that fail part-way leave no node behind: no handle is spent on them.
  const before = (await call('menu.new', {kind: 'normal', text: 'before'})).ok.rid;
  out.half_new = await call('menu.new', {items: [
    {text: 'a'}, {text: 'b', items: [{text: 'c'}]}, {kind: 'radio'}]});
  out.half_append = await call('menu.append', {rid: menu.rid, items: [
    {text: 'd'}, {text: 'e', accelerator: 'Hyper+'}]});
  out.half_insert = await call('menu.insert', {rid: menu.rid, items: [{text: 'f'}], position: 99});
  const after = (await call('menu.new', {kind: 'normal', text: 'after'})).ok.rid;
  out.handles_spent = after - before - 1;
  out.ids_kept = (await call('menu.items', {rid: menu.rid})).ok.map((i) => i.id);
  let deep = (await call('menu.new', {kind: 'submenu', text: 'level 0'})).ok;
  for (let level = 1; level < 20 && !out.too_deep; level++) {
    const next = (await call('menu.new', {kind: 'submenu', text: 'level ' + level})).ok;
    const added = await call('menu.append', {rid: next.rid, items: [deep.rid]});
    if (added.err) out.too_deep = {level: level, err: added.err};
    deep = next;
  }
  // Each level holds the one below twice: 2^15 leaves if shown in full.
  let doubled = (await call('menu.new', {kind: 'normal', text: 'leaf'})).ok.rid;
  for (let level = 0; level < 15; level++)
    doubled = (await call('menu.new', {kind: 'submenu', text: 'x', items: [doubled, doubled]})).ok.rid;
  const wide = (await call('menu.new', {items: [doubled]})).ok;
  out.wide = await call('menu.set_as_window_menu', {rid: wide.rid});
  out.popup_far = await call('menu.popup', {rid: wide.rid, at: {x: 1e300, y: 0}});
  report({menu: out});
});
