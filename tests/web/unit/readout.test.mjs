// The elapsed readout's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatElapsed } from '../../../dist-ui/operation-readout.js';

test('minutes and seconds, each at least two digits, minutes past an hour kept whole', () => {
  assert.equal(formatElapsed(0), '00:00');
  assert.equal(formatElapsed(999), '00:00');
  assert.equal(formatElapsed(61_000), '01:01');
  assert.equal(formatElapsed((65 * 60 + 7) * 1000 + 500), '65:07');
});
