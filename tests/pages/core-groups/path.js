// The path group: computed paths, the bed's directories, and bad arguments.
run(async () => {
  const out = {};
  out.join = await call('path.join', {paths: ['/a', 'b', '../c']});
  out.normalize = await call('path.normalize', {path: 'a//b/./../c/'});
  out.resolve = await call('path.resolve', {paths: ['/x', 'y', '..', 'z']});
  out.dirname = await call('path.dirname', {path: '/a/b/c.txt'});
  out.basename = await call('path.basename', {path: '/a/b/c.txt', ext: '.txt'});
  out.extname = await call('path.extname', {path: '/a/b/c.tar.gz'});
  out.absolute = await call('path.is_absolute', {path: '/a'});
  out.relative = await call('path.is_absolute', {path: 'a'});
  out.home = await call('path.resolve_directory', {directory: 'home'});
  out.data = await call('path.resolve_directory', {directory: 'data'});
  out.app_data = await call('path.resolve_directory', {directory: 'app_data', path: 'x/y'});
  out.app_config_number = await call('path.resolve_directory', {directory: 13});
  out.temp = await call('path.resolve_directory', {directory: 'temp'});
  out.runtime = await call('path.resolve_directory', {directory: 'runtime'});
  out.unknown = await call('path.resolve_directory', {directory: 'nowhere'});
  out.missing = await call('path.basename', {});
  out.wrong_type = await call('path.join', {paths: 'a/b'});
  report({path: out});
});
