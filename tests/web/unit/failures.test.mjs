// The failure reporter with a recording stand-in for the bridge: causes, degrading once, reusing the
// host's record, and the texts shown for each shape of refusal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { advice } from '../../../dist-ui/advice.js';
import { createFailures } from '../../../dist-ui/failures.js';

function reporter(answer = async () => 'ref-1') {
  const calls = [];
  const bridge = { invoke: async (command, args) => { calls.push([command, args]); return answer(command, args); } };
  return { calls, failures: createFailures({ bridge, texts: advice, clipboard: async () => {}, documentOf: () => null }) };
}
const hostAdvised = { kind: 'unexpected', what: 'It broke.', safe: 'Nothing changed.', next: 'Try again.', diagnostic_id: 'D-1' };

test('the recorded cause of each shape of error', () => {
  const { failures } = reporter();
  const withDetail = advice.fail('shown', 'technical');
  const nullDetail = Object.assign(new Error('its message'), { detail: null });
  assert.equal(failures.cause(withDetail), 'technical');
  assert.equal(failures.cause(nullDetail), 'its message');
  assert.equal(failures.cause('plain refusal'), 'plain refusal');
  assert.equal(failures.cause(hostAdvised), 'It broke. Nothing changed. Try again.');
  assert.equal(failures.cause({ message: 'm' }), 'm');
  assert.equal(failures.cause({ status: 'REFUSED', operation: 'read project', item: 'a', detail: 'bad', recovery: 'r' }), 'read project: bad');
  assert.equal(failures.cause({ detail: 'bad' }), ': bad');
  assert.equal(failures.cause(42), '42');
});

test('degrading records once per feature and cause', async () => {
  const { calls, failures } = reporter();
  failures.degrade('load a font', new Error('a'));
  failures.degrade('load a font', new Error('a'));
  failures.degrade('load a font', new Error('b'));
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(calls.map(([, args]) => args.record), [
    { operation: 'load a font', item: '', cause: 'a' }, { operation: 'load a font', item: '', cause: 'b' }]);
});

test('report resolves to null when recording fails or answers no text; never rejects', async () => {
  assert.equal(await reporter(async () => { throw new Error('down'); }).failures.report('op', 'item', 'x'), null);
  assert.equal(await reporter(async () => 7).failures.report('op', 'item', 'x'), null);
  assert.equal(await reporter().failures.report('op', 'item', 'x'), 'ref-1');
});

test('a host record is reused, not recorded again', async () => {
  const { calls, failures } = reporter();
  assert.equal(await failures.reportUnlessRecorded('op', 'item', hostAdvised), 'D-1');
  assert.equal(calls.length, 0);
  assert.equal(await failures.reportUnlessRecorded('op', 'item', 'plain'), 'ref-1');
  assert.equal(calls.length, 1);
});

test('the shown text of a failure', () => {
  const { failures } = reporter();
  assert.equal(failures.adviceFor('Choose a project file.', 'fallback'), 'Choose a project file.');
  assert.equal(failures.adviceFor(advice.fail(advice.noBridge, 'x'), 'fallback'), advice.noBridge);
  assert.equal(failures.adviceFor(hostAdvised, 'fallback'), 'It broke. Nothing changed. Try again.');
  assert.equal(failures.adviceFor(new Error('internal'), 'fallback'), 'fallback');
  assert.equal(failures.adviceFor({ status: 'REFUSED' }, 'fallback'), 'fallback');
  assert.equal(failures.localDetails({ operation: 'o', item: 'i', cause: 'c' }),
    'Porterly window diagnostic\noperation: o\nitem: i\ncause 1: c\n');
});
