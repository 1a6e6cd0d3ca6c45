// The image and resources groups: images made from pixels, bytes and files, held by handle until
// closed. The test declares png, wide (base64 PNG texts) and file (a PNG on disk) before this.
run(async () => {
  const out = {};
  const raw = await call('image.new', {rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1});
  out.raw = raw;
  out.raw_size = await call('image.size', {rid: raw.ok});
  out.raw_rgba = await call('image.rgba', {rid: raw.ok});
  const b64 = await call('image.from_bytes', {bytes: png});
  out.b64_rgba = await call('image.rgba', {rid: b64.ok});
  const bytes = Array.from(atob(png), (c) => c.charCodeAt(0));
  const arr = await call('image.from_bytes', {bytes: bytes});
  out.arr_size = await call('image.size', {rid: arr.ok});
  const fromFile = await call('image.from_path', {path: file});
  out.file_rgba = await call('image.rgba', {rid: fromFile.ok});
  out.bad_length = await call('image.new', {rgba: [1, 2, 3], width: 1, height: 1});
  out.bad_bytes = await call('image.from_bytes', {bytes: [1, 2, 3, 4]});
  out.bad_base64 = await call('image.from_bytes', {bytes: 'not base64!'});
  out.bad_byte = await call('image.from_bytes', {bytes: [256]});
  out.too_wide = await call('image.from_bytes', {bytes: wide});
  out.too_wide_raw = await call('image.new', {rgba: [], width: 5000, height: 1});
  out.no_file = await call('image.from_path', {path: '/nonexistent/x.png'});
  out.close = await call('resources.close', {rid: raw.ok});
  out.after_close = await call('image.size', {rid: raw.ok});
  out.close_again = await call('resources.close', {rid: raw.ok});
  const menu = await call('menu.new', {});
  out.not_an_image = await call('image.size', {rid: menu.ok.rid});
  report({image: out});
});
