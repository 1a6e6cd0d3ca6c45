// The app group: what the application says about itself, and its event listeners.
run(async () => {
  const out = {};
  for (const c of ['name', 'version', 'identifier', 'framework_version', 'bundle_type',
                   'supports_multiple_windows'])
    out[c] = await call('app.' + c);
  out.listen = await call('app.register_listener', {event: 'theme-changed'});
  out.unlisten = await call('app.remove_listener', {event: 'theme-changed', id: out.listen.ok});
  out.unlisten_again = await call('app.remove_listener', {event: 'theme-changed', id: out.listen.ok});
  out.unknown_event = await call('app.register_listener', {event: 'no-such-event'});
  report({app: out});
});
