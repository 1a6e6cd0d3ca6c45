// Hands the installer c.header + filler of c.size bytes down in pieces of c.piece bytes and
// gives the path, every piece's answer and the progress events. With c.atOnce every piece is
// sent before the first answer is awaited. Follows helpers.js and the
// test's `const c`, in one step of tests/pages/driven/page.js.
const bytes = installerBytes(c.header, c.size);
const path = await invoke('talvo_update_begin',
                          {filename: '../x/Setup Tool.AppImage', total: c.size});
const answers = [];
const sent = [];
for (let offset = 0; offset < c.size; offset += c.piece) {
  const data = spacedBase64(bytes.subarray(offset, offset + c.piece));
  if (c.atOnce) {
    sent.push(invoke('talvo_update_chunk', {data}));
  } else {
    answers.push(await invoke('talvo_update_chunk', {data}));
  }
}
answers.push(...await Promise.all(sent));
return {path, answers, events: await progressEvents(answers.length)};
