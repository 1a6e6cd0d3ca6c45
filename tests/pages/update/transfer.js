// Hands the installer c.header + filler of c.size bytes down in pieces of c.piece bytes and
// gives the path, every piece's answer and the progress events. Follows helpers.js and the
// test's `const c`, in one step of tests/pages/driven/page.js.
const bytes = installerBytes(c.header, c.size);
const path = await invoke('talvo_update_begin',
                          {filename: '../x/Setup Tool.AppImage', total: c.size});
const answers = [];
for (let offset = 0; offset < c.size; offset += c.piece) {
  const data = spacedBase64(bytes.subarray(offset, offset + c.piece));
  answers.push(await invoke('talvo_update_chunk', {data}));
}
return {path, answers, events: await progressEvents(answers.length)};
