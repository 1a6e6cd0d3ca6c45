// The window group read from the main window: first maximized, then at a size of its own, then
// maximized again by toggling. The test compares each stage with what X11 shows.
run(async () => {
  await until(async () => (await call('window.is_maximized')).ok === true, 15000);
  const q = {};
  for (const c of ['list', 'title', 'theme', 'scale_factor', 'inner_position', 'outer_position',
                   'inner_size', 'outer_size', 'is_always_on_top', 'is_closable', 'is_decorated',
                   'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable', 'is_maximized',
                   'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible',
                   'current_monitor', 'primary_monitor', 'available_monitors', 'cursor_position',
                   'activity_name', 'scene_identifier'])
    q[c] = await call('window.' + c);
  q.point_in = await call('window.monitor_from_point', {x: 100, y: 100});
  q.point_out = await call('window.monitor_from_point', {x: -5000, y: 100});
  q.other = await call('window.title', {label: 'no-such-window'});
  report({maximized: q});

  await go('size');
  await call('talvo_window_ctl', {op: 'size', width: 900, height: 700});
  await until(async () => {
    const s = (await call('window.inner_size')).ok;
    return s && s.width === 900 && s.height === 700;
  }, 15000);
  report({sized: {inner_size: await call('window.inner_size'),
                  is_maximized: await call('window.is_maximized')}});
  // The window manager places and frames the window after it has its size: fresh readings on
  // each request, until the test has seen them match the screen.
  for (let reading = 1; (await go('window')) === 'measure'; reading++) {
    report({measured: {reading: reading,
                       inner_position: await call('window.inner_position'),
                       outer_size: await call('window.outer_size')}});
  }

  const toggled = await call('window.toggle_maximize');
  await until(async () => (await call('window.is_maximized')).ok === true, 15000);
  report({toggled: {answer: toggled, is_maximized: await call('window.is_maximized')}});
});
