// The transfer form's rules: the convert blocker, control availability and the output folder name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { convertBlocker, availability, outputFolderName } from '../../../dist-ui/transfer-model.js';

const ready = {
  busy: false, route: { id: 'r' }, returning: false, source: '/a/song.rpp', handoff: '', output: '/out/x', acknowledged: true,
  reviewedSource: '/a/song.rpp', hasRoutes: true, hasCompatibleRoutes: true, stepVolumeAvailable: false, active: false,
  hasResult: false, returnable: false,
};

test('the first blocker that applies, and where its hint goes', () => {
  const cases = [
    [{ route: null }, null, 'Choose a project and a destination.'],
    [{ source: '' }, null, 'Choose a project.'],
    [{ returning: true, handoff: '' }, null, 'Choose the original handoff folder.'],
    [{ reviewedSource: '/a/other.rpp' }, null, 'Review the project first.'],
    [{ output: '' }, 'output', 'Choose where to save the new copy.'],
    [{ acknowledged: false }, 'acknowledge', 'Confirm the limits above to continue.'],
  ];
  for (const [change, field, hint] of cases) assert.deepEqual(convertBlocker({ ...ready, ...change }), { field, hint });
  assert.equal(convertBlocker(ready), null);
  assert.equal(convertBlocker({ ...ready, busy: true, route: null }), null);
  // A return needs no review.
  assert.equal(convertBlocker({ ...ready, returning: true, handoff: '/h', reviewedSource: null }), null);
});

test('availability follows busy, route, review and result', () => {
  let a = availability(ready);
  assert.equal(a.disabled.convert, false);
  assert.equal(a.hidden['publication-fields'], false);
  assert.equal(a.hidden.cancel, true);
  a = availability({ ...ready, reviewedSource: null });
  assert.equal(a.hidden['publication-fields'], true);
  assert.equal(a.disabled['open-review'], true);
  a = availability({ ...ready, busy: true, active: true, hasResult: true });
  assert.equal(a.hidden.cancel, false);
  assert.equal(a.disabled.cancel, false);
  assert.equal(a.hidden['open-result'], true);
  assert.equal(a.disabled.source, true);
  a = availability({ ...ready, hasResult: true, returnable: false });
  assert.equal(a.hidden['open-result'], false);
  assert.equal(a.hidden['return-result'], true);
  a = availability({ ...ready, hasRoutes: false, route: null, hasCompatibleRoutes: false });
  assert.equal(a.disabled.source, true);
  assert.equal(a.disabled.direction, true);
});

test('output folder names', () => {
  const at = new Date(2024, 2, 5, 7, 8, 9);
  assert.equal(`/Users/a/Out/${outputFolderName('/Users/a/My: Song.rpp', 'REAPER', at)}`, '/Users/a/Out/My- Song - REAPER - 2024-03-05 070809');
  assert.equal(outputFolderName('/Users/a/', 'REAPER', at), 'Project - REAPER - 2024-03-05 070809');
  assert.equal(outputFolderName('C:\\p\\a*b?.als', '', at), 'a-b- - Copy - 2024-03-05 070809');
  assert.equal(outputFolderName('/p/archive.tar.gz', 'Live', at), 'archive.tar - Live - 2024-03-05 070809');
});
