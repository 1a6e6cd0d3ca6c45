// A download without a total, in pieces of which some append nothing; gives the answers and
// the progress events. Follows helpers.js, in one step of tests/pages/driven/page.js.
await invoke('talvo_update_begin', {filename: 'tool.AppImage'});
const answers = [];
for (const data of ['QUJD', 'REVG\nRw==', '', ' \r\n\t', 'SA==x*!'])
  answers.push(await invoke('talvo_update_chunk', {data}));
return {answers, events: await progressEvents(answers.length)};
