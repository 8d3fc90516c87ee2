// The "Supported conversions" list under the destination, or its failure line and copy button.
import { make } from './dom.js';

const $ = (id) => document.getElementById(id);

export function showCatalog(catalog) {
  $('available-routes').replaceChildren(...catalog.groups.map((group) => make('li', {},
    make('strong', {}, group.source), ' ', make('span', { 'aria-hidden': 'true' }, '→'), ' ',
    ...group.destinations.flatMap((d, i) => {
      const parts = [i ? ', ' : '', d.name];
      if (d.original_folder_required) parts.push(make('sup', { title: 'Needs the folder Porterly made earlier' }, '*'));
      return parts;
    }))));
  $('available-daws').textContent = catalog.summary;
  $('available-return-note').hidden = !catalog.has_returns;
  $('available-failure').hidden = true;
  const block = $('conversion-availability');
  block.hidden = false;
  block.open = false;
}

export function showFailure(message) {
  const line = $('available-failure');
  line.textContent = message;
  line.hidden = false;
  const block = $('conversion-availability');
  block.hidden = false;
  block.open = true;
}
