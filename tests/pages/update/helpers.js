// Helpers that the update steps put in front of their own body: the installer's bytes,
// base64 of a piece with blanks and line breaks inside, and the progress events as the page
// received them, as JSON text. Runs as part of a step of tests/pages/driven/page.js.
function installerBytes(header, size) {
  const bytes = new Uint8Array(size);
  bytes.set(new TextEncoder().encode(header));
  for (let i = header.length; i < size; i++) {
    bytes[i] = ((Math.imul(i, 2654435761) >>> 24) ^ i) & 255;
  }
  return bytes;
}
function spacedBase64(view) {
  let binary = '';
  for (let i = 0; i < view.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
  }
  const breaks = ['\r\n', '\n', ' ', '\t', '\n  '];
  let line = 0;
  return btoa(binary).replace(/.{76}/g, (group) => group + breaks[line++ % breaks.length]);
}
window.progress = window.progress || [];
if (!window.listening) {
  window.listening = listen('talvo://update-progress',
                            (e) => window.progress.push(JSON.stringify(e.payload)));
}
await window.listening;
async function progressEvents(count) {
  const deadline = Date.now() + 10000;
  while (window.progress.length < count && Date.now() < deadline) {
    await new Promise((done) => setTimeout(done, 20));
  }
  return window.progress.splice(0);
}
