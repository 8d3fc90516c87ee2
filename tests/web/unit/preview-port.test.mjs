// The workspace preview between the main and meadow windows, over a stand-in event bus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installPreviewPublisher, receiveWorkspacePreview, newRequestId, REQUEST_EVENT, REPLY_EVENT } from '../../../dist-ui/native-preview-port.js';

// Two windows' bridges over one bus: emitTo(label) reaches listeners of that window only.
function bus() {
  const listeners = { main: new Map(), meadow: new Map() };
  const sent = [];
  const bridgeOf = (self) => ({
    listen: async (name, handler) => {
      (listeners[self].get(name) ?? listeners[self].set(name, new Set()).get(name)).add(handler);
      return () => listeners[self].get(name).delete(handler);
    },
    emitTo: async (target, name, payload) => {
      sent.push([self, target, name, payload]);
      for (const h of listeners[target].get(name) ?? []) queueMicrotask(() => h(payload));
    },
  });
  return { sent, main: bridgeOf('main'), meadow: bridgeOf('meadow'), deliver: (label, name, payload) => {
    for (const h of listeners[label].get(name) ?? []) h(payload);
  } };
}
const page = () => ({ addEventListener: () => {} });

test('request ids are 32 lowercase hex digits', () => {
  assert.match(newRequestId(), /^[0-9a-f]{32}$/);
  assert.equal(newRequestId((w) => w.fill(10)), '0000000a'.repeat(4));
});

test('the meadow receives the held snapshot; malformed requests get no answer', async () => {
  const b = bus();
  const publisher = installPreviewPublisher({ bridge: b.main, capture: () => ({ version: 1, view: 'transfer' }), degrade: assert.fail, target: page() });
  await new Promise((r) => setTimeout(r, 0));
  for (const payload of [{ requestId: 'a'.repeat(31) }, { requestId: 'A'.repeat(32) }, {}, null]) {
    publisher.capture();
    b.deliver('main', REQUEST_EVENT, payload);
  }
  assert.equal(b.sent.length, 0);
  let shown = null;
  const stop = await receiveWorkspacePreview((s) => { shown = s; }, { bridge: b.meadow });
  assert.deepEqual(shown, { version: 1, view: 'transfer' });
  assert.equal(typeof stop, 'function');
  assert.deepEqual(b.sent.map(([from, to, name]) => [from, to, name]), [['meadow', 'main', REQUEST_EVENT], ['main', 'meadow', REPLY_EVENT]]);
});

test('without a held snapshot the meadow times out; a failed validation rejects', async () => {
  const b = bus();
  const publisher = installPreviewPublisher({ bridge: b.main, capture: () => ({ version: 2 }), degrade: assert.fail, target: page() });
  await assert.rejects(receiveWorkspacePreview(() => {}, { bridge: b.meadow, timeoutMs: 50 }), /Workspace preview timed out/);
  publisher.capture();
  const validate = (s) => { if (s.version !== 1) throw new Error('unknown snapshot version'); return s; };
  await assert.rejects(receiveWorkspacePreview(() => assert.fail('shown'), { bridge: b.meadow, validate }), /unknown snapshot version/);
});
