// Waits for the bridge's answer to a ping; a page without speech never gets one. One step of
// tests/pages/driven/page.js.
return await new Promise((resolve) => {
  const timer = setTimeout(() => resolve('no pong'), 3000);
  addEventListener('message', (event) => {
    if (event.data && event.data.type === 'talvo.tts.pong') {
      clearTimeout(timer);
      resolve('pong');
    }
  });
  postMessage({type: 'talvo.tts.ping'}, '*');
});
