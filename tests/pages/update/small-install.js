// Hands down a small installer that notes each of its runs in $TMPDIR/installer-runs. Goes in
// front of a step's body of tests/pages/driven/page.js.
const script = '#!/bin/sh\necho ran >> "$TMPDIR/installer-runs"\n';
await invoke('talvo_update_begin', {filename: 'small.AppImage', total: script.length});
await invoke('talvo_update_chunk', {data: btoa(script)});
