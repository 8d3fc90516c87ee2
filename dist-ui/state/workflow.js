// The catalog load of the main page: loading, then ready or failed; a failure is recorded once and its
// reference offered through the copy button.

export const begin = () => ({ state: Object.freeze({ phase: 'loading' }), effects: [{ type: 'loadCatalog' }] });

export function transition(current, event) {
  if (current.phase === 'loading' && event.type === 'loaded') {
    return { state: Object.freeze({ phase: 'ready', catalog: event.catalog }), effects: [{ type: 'showCatalog', catalog: event.catalog }] };
  }
  if (current.phase === 'loading' && event.type === 'failed') {
    const { message, cause } = event;
    return {
      state: Object.freeze({ phase: 'failed', message, cause, reference: null }),
      effects: [
        { type: 'showFailure', message },
        { type: 'record', record: { operation: 'load conversions', item: 'conversion catalog', cause } },
      ],
    };
  }
  if (current.phase === 'failed' && event.type === 'recorded' && current.reference === null) {
    return {
      state: Object.freeze({ ...current, reference: event.reference }),
      effects: [{ type: 'offerDetails', reference: event.reference }],
    };
  }
  return { state: current, effects: [] };
}
