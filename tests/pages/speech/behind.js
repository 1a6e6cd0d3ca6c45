// Waits until a message posted now has been delivered: by then the bridge has handled every
// message posted before it. Ends a step of tests/pages/driven/page.js.
await new Promise((resolve) => {
  addEventListener('message', function behind(event) {
    if (event.data === 'behind') {
      removeEventListener('message', behind);
      setTimeout(resolve, 0);
    }
  });
  postMessage('behind', '*');
});
return 'posted';
