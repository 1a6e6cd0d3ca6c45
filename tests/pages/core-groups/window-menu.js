// A window menu above the web view and two pop-ups; the test presses their keys and the page
// reports each "menu-event" it gets.
run(async () => {
  await until(async () => (await call('window.is_maximized')).ok === true, 15000);
  const events = [];
  await window.__DESK__.event.listen('menu-event', (e) => {
    events.push(e.payload);
    report({menu_event: e.payload, events: events});
  });
  const before = (await call('webview.position')).ok;
  const menu = (await call('menu.new', {items: [
    {id: 'file', text: '&File', items: [
      {id: 'hello', text: 'Hello', accelerator: 'Ctrl+K'},
      {id: 'toggle', text: 'Toggle', checked: false, accelerator: 'Ctrl+J'}]},
    {id: 'help', text: '&Help', items: [{id: 'about', text: 'About'}]}]})).ok;
  const installed = await call('menu.set_as_window_menu', {rid: menu.rid});
  // The menu bar takes its room at the next layout.
  await until(async () => (await call('webview.position')).ok.y > 0, 15000);
  const after = (await call('webview.position')).ok;
  const toggle = (await call('menu.get', {rid: menu.rid, id: 'toggle'})).ok;
  report({installed: {answer: installed, before: before, after: after,
                      size: (await call('webview.size')).ok,
                      inner: (await call('window.inner_size')).ok}});
  await go('check');
  report({checked: await call('menu.is_checked', {rid: toggle.rid})});
  await go('popup');
  const popup = (await call('menu.new', {items: [{id: 'first', text: 'First'},
                                                 {id: 'second', text: 'Second'}]})).ok;
  report({popped: await call('menu.popup', {rid: popup.rid, at: {x: 40, y: 40}})});
  await go('pointer');
  report({at_pointer: await call('menu.popup', {rid: popup.rid})});
});
