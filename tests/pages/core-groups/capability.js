// The main window opens a window labelled "talvo-game" (which runs refused.js), reads it by
// label, and sets an application menu that both windows show.
run(async () => {
  const opened = await call('talvo_open_window',
                            {url: 'https://app.talvo.ir/other', label: 'talvo-game'});
  report({opened: opened});
  await go('read');
  report({read: {list: await call('window.list'),
                 other_maximized: await call('window.is_maximized', {label: 'talvo-game'}),
                 other_title: await call('window.title', {label: 'talvo-game'}),
                 set_size: await call('window.set_size', {width: 10, height: 10})}});
  const menu = (await call('menu.new', {items: [{text: 'Game', items: [{text: 'Quit'}]}]})).ok;
  const app_menu = await call('menu.set_as_app_menu', {rid: menu.rid});
  // Each window's menu bar takes its room at the window's next layout.
  const moved = async (label) => (await call('webview.position', {label: label})).ok.y > 0;
  await until(async () => (await moved('main')) && (await moved('talvo-game')), 15000);
  report({app_menu: {answer: app_menu, main: await call('webview.position'),
                     game: await call('webview.position', {label: 'talvo-game'})}});
});
