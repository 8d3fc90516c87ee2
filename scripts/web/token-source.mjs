// The design system's token source: the raw values behind every page's colours, sizes, durations
// and curves. generate-styles.mjs writes generated/porterly-tokens.css and tokens.css from it.
// Each entry is [name, value]; a number is bare (the adapter adds its unit), a text is written as is.

const seq = (prefix, names, values) => names.map((n, i) => [`${prefix}-${n}`, values[i]]);

const scaleSteps = [100, 200, 300, 400, 500, 600, 700, 800, 900];
const scale = (hue, values) => seq(`scale-${hue}`, scaleSteps, values);
const bezier = (name, points) => seq(`ease-${name}`, ['x1', 'y1', 'x2', 'y2'], points);
const rank = (name, values) => seq(`rank-${name}`, ['h', 'px', 'font', 'icon'], values);

// The dark appearance: the default.
export const tokens = [
  ...seq('color', [
    'canvas', 'surface', 'raised', 'card', 'hover', 'input', 'text', 'secondary', 'muted', 'action',
    'line', 'warning', 'error', 'focus', 'glow', 'brand', 'destination', 'complete', 'paper', 'shadow',
    'backdrop', 'action-shade', 'signal', 'signal-key', 'signal-key-shade', 'signal-key-ink',
    'signal-on-paper', 'tint', 'lit-plate', 'lit-key', 'lamp-brass',
  ], [
    '#172126', '#29343a', '#3b4950', '#3b4950', '#4f5e66', '#29343a', '#f4f0e4', '#e7e4d7', '#bac4c8',
    '#e7e4d7', '#d5d3ca2e', '#efc491', '#d79471', '#dfd9c9', 'transparent', '#e7e4d7', '#e7e4d7',
    '#afc7b2', '#e7e4d7', '#00000030', '#111a20bb', '#bac4c8', '#e77e59', '#f3a489', '#e77e59',
    '#172126', '#b13f0c', '#02060a', '#46545c', '#fffdf4', '#d9bd84',
  ]),
  ['action-text', '#172126'], ['line-hover', '#d5d3ca60'], ['error-text', '#f1ba9a'],
  ['error-plane', '#403028'],
  ['value-font', '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif'],
  ...seq('type', ['tiny', 'body', 'medium', 'title', 'section', 'display'], [12, 14, 16, 28, 20, 38]),
  ...seq('weight', ['normal', 'medium', 'strong'], [400, 400, 400]),
  ...seq('space', ['xs', 'sm', 'md', 'lg', 'xl', '2xl', '3xl'], [4, 8, 12, 16, 20, 24, 32]),
  ...seq('about', ['width', 'height', 'mark-size', 'icon-size'], [420, 540, 96, 76]),
  ...seq('corner', ['surface', 'control', 'detail', 'flat', 'pill', 'part', 'inner', 'plate', 'sheet', 'chip'],
    [18, 10, 4, 0, 9999, 12, 8, 20, 24, 8]),
  ['time-motion', 150], ['content-width', 1180], ['sidebar-width', 280], ['control-height', 44],
  ['scalar-leading', 1.55], ['label-tracking', '0.09em'], ['title-tracking', '-0.035em'],
  ['disabled-opacity', 0.55], ['disabled-opacity-recess', 0.5], ['brand-ink', '#172126'],
  ['transfer-plane', '#303d43'], ['transfer-rail', '#c2c7bd'], ['source-plane', '#253037'],
  ['source-tracking', '-0.04em'], ['complete-plane', '#26372c'],
  ...seq('file', ['width', 'height', 'symbol-width', 'symbol-height'], [36, 44, 28, 36]),
  ['spinner-period', 800], ['focused-width', 1080], ['mark-size', 32], ['chevron-size', 7],
  ['check-size', 16], ['icon-size', 24],
  ...seq('dialog', ['margin-x', 'margin-y', 'width'], [32, 48, 560]),
  ['list-max-height', 420], ['path-max-width', 750], ['select-width', 140], ['select-width-compact', 110],
  ['meta-column-min-width', 90], ['badge-size', 18], ['badge-inset', 5], ['pill-inset', 3], ['pill-gap', 2],
  ...seq('elevation', ['dialog', 'raised', 'lifted', 'card'], [
    '0 24px 80px var(--daw-shadow)', '0 8px 24px var(--daw-shadow)', '0 16px 32px var(--daw-shadow)',
    'inset 0 1px 0 var(--daw-frame-highlight), 0 1px 2px var(--daw-shadow), 0 10px 24px -12px var(--daw-shadow)',
  ]),
  ...seq('loader', [
    'tile-shadow', 'perspective', 'height', 'phone-field', 'gap', 'inset', 'column-lag', 'row-lag', 'lift',
    'ground', 'face-light', 'face', 'face-shade', 'edge', 'depth', 'copy-width', 'tilt-lift', 'peak-at',
    'pulse', 'hold',
  ], [
    'inset 0 1px 1px var(--daw-loader-face-light), inset 0 -2px var(--daw-loader-face-shade), 0 4px 0 var(--daw-loader-depth), 0 8px 10px var(--daw-shadow)',
    800, 320, 110, 5, 16, 140, 45, 28, '#1c272c', '#e1e2d9', '#bec2b9', '#929a94', '#d6d9d0', '#59655f',
    440, 7, 0.4, 600, 1000,
  ]),
  ...seq('notice', ['duration-info', 'duration-warning', 'duration-error', 'suppress-window', 'max-visible'],
    [4000, 8000, 0, 2000, 3]),
  ['job-copy-basis', 200], ['hidden-size', 1],
  ...seq('review', ['nav-width', 'nav-compact-width', 'inspector-width'], [160, 140, 240]),
  ['facts-plane', '#253037'], ['choice-plane', '#e7e4d7'], ['workspace-plane', '#253037'],
  ...seq('copper', ['highlight', 'plane', 'shade'], ['#ded0ba', '#25282a', '#f2f2eb']),
  ...seq('glacier', ['plane', 'shade'], ['#303d43', '#25282a']),
  ...seq('paper', ['ink', 'secondary', 'muted', 'input', 'line', 'edge'],
    ['#111a1f', '#354248', '#465259', '#f2f2eb', '#17212648', '#697a80']),
  ['frame-highlight', '#d5d3ca2e'], ['stage-light', 'transparent'], ['handoff-angle', '90deg'],
  ...seq('leading', ['title', 'control', 'hero'], [1.12, 1.4, 1.02]),
  ...seq('indicator', ['width', 'led'], [3, 8]),
  ['size-stroke', 1], ['stroke-strong', 2],
  ...seq('mineral', ['action', 'action-hover', 'action-text', 'action-shade'],
    ['#172126', '#344249', '#f4f0e4', '#29343a']),
  ...seq('motion', [
    'enter', 'stagger', 'distance', 'ease', 'exit', 'exit-ease', 'travel', 'resize', 'press', 'ease-press',
    'ease-release', 'field', 'switch', 'disclose', 'return-settle',
  ], [
    420, 36, 6, 'cubic-bezier(0.22, 1, 0.36, 1)', 260, 'cubic-bezier(0.4, 0, 0.6, 1)', 500, 260, 100,
    'cubic-bezier(0.3, 0, 0.2, 1)', 'cubic-bezier(0.2, 0.9, 0.25, 1.02)', 300, 400, 300, 700,
  ]),
  ['press-shift', 1],
  // The light group is placed here, in file order; see `light` below.
  ['@light'],
  ...seq('opening', [
    'ink', 'ink-muted', 'ink-hover', 'paper', 'paper-edge', 'ground', 'metal-1', 'metal-2', 'metal-3',
    'metal-4', 'metal-5', 'metal-6', 'metal-edge', 'metal-high', 'metal-low',
  ], [
    '#172126', '#354047', '#1721260a', '#faf9f4', '#faf9f430', '#e4e4dd', '#dbe0d9', '#aab3ad', '#e5e8e1',
    '#929e99', '#c5cdc6', '#72807c', '#7f8c85', '#fbfff0', '#4a5755',
  ]),
  ['edge-control', '#8a9aa1'], ['accent-brass', '#cbb078'],
  ...seq('palette', ['ink', 'ivory', 'paper', 'slate', 'slate-deep', 'slate-mist', 'brass', 'brass-light'],
    ['#172126', '#e7e4d7', '#f4f0e4', '#486c7c', '#3f6372', '#dfe6e8', '#cbb078', '#e0c98f']),
  ...scale('neutral', ['#f4f0e4', '#e7e4d7', '#bac4c8', '#95a1a6', '#717f85', '#4f5e66', '#3b4950', '#29343a', '#172126']),
  ...scale('slate', ['#dfe6e8', '#b7c6cb', '#91a8b0', '#6c8995', '#486c7c', '#3f6372', '#2f4c58', '#1f3640', '#112229']),
  ...scale('brass', ['#f6f3eb', '#ebdebe', '#e0c98f', '#d5bc83', '#cbb078', '#9e8858', '#74623a', '#4c3f1d', '#281e04']),
  ...scale('clay', ['#f6e4dc', '#f4cfbc', '#f1ba9a', '#d79471', '#c06e4c', '#a8472a', '#9a3d22', '#6c3924', '#403028']),
  ...scale('sage', ['#e2efe6', '#c8dbcc', '#afc7b2', '#85a78b', '#5b8867', '#2f6a45', '#2d583d', '#2a4735', '#26372c']),
  ...scale('amber', ['#faf2e9', '#f5dbbe', '#efc491', '#d4a772', '#b98a53', '#9f6f34', '#85540f', '#583601', '#2e1a00']),
  ...scale('signal', ['#fff0eb', '#fdc9b8', '#f3a489', '#e77e59', '#d9541e', '#b13f0c', '#892c00', '#601c00', '#3b0e00']),
  ...seq('gradient-action', ['angle', 'from-at', 'to-at'], [180, 0, 100]),
  ...seq('band-inset', ['min', 'vw', 'max'], [20, 4, 64]),
  ...seq('hero-size', ['min', 'vw', 'max'], [40, 5.2, 88]),
  ['sequence-working-min', 1600],
  ...bezier('loop', [0.45, 0, 0.55, 1]), ...bezier('rise', [0.22, 1, 0.36, 1]), ...bezier('settle', [0.45, 0, 0.55, 1]),
  ...seq('finish', ['lift', 'rise', 'settle'], [0.5, 600, 500]),
  ...rank('commit', [64, 32, 19, 24]), ...rank('section', [50, 28, 17, 20]),
  ...rank('work', [44, 24, 15, 20]), ...rank('quiet', [38, 18, 14, 16]),
  ...seq('rotary', ['width', 'height', 'knob', 'pointer-width', 'pointer-length', 'tick-radius', 'tick-length',
    'label-radius', 'label-font'], [220, 150, 76, 4, 17, 44, 8, 80, 11.5]),
  ...seq('key', [
    'travel', 'travel-recess', 'ring-inset', 'cast-y', 'cast-y-0', 'cast-blur', 'cast-blur-0', 'cast-spread',
    'cut-y', 'cut-press-y', 'cut-blur', 'cut-blur-press', 'lip-y', 'lip-drop', 'press-cut-y', 'press-cut-blur',
    'press-lip-y', 'hold-travel', 'legend-travel', 'legend-pad', 'pad-width', 'legend-underline-offset',
    'hairline', 'focus-width', 'focus-gap',
  ], [4, 1.5, 4, 5, 1, 4, 2, -1, 2, 2, 3, 3, 2, 1.5, 3, 6, 1, 1, 0, 12, 54, 4, 1, 2, 5]),
  ...seq('knob', ['size', 'inset', 'track-w', 'track-h', 'y', 'y-hold', 'cast-y', 'cast-hold-y', 'cast-blur',
    'cast-blur-hold', 'cast-spread'], [28, 5, 70, 38, 2, 1.5, 3, 2, 4, 2, -1]),
  ...seq('lamp', ['size', 'size-large', 'gap', 'inset', 'legend-width'], [12, 14, 12, 22, 86]),
  ...seq('dial', ['size', 'right', 'pointer-right', 'pointer-size', 'select-pad-right'], [20, 18, 25, 5, 56]),
  ...seq('layout', ['job-gutter', 'switch-gap', 'action-width', 'field-pad'], [52, 16, 136, 22]),
  ...seq('machine', ['actuation', 'reset', 'seconds-down', 'seconds-up', 'hysteresis', 'settle'],
    [0.5, 0.35, 0.17, 0.36, 0.12, 20]),
  ...seq('alpha', ['cast', 'cut', 'cut-press', 'track-on', 'turn', 'knob', 'knob-cast', 'press-cut', 'press-top',
    'press-lip'], [42, 26, 12, 30, 30, 30, 44, 38, 26, 40]),
  ['grain-opacity', 0.07],
];

const openingLight = tokens.filter(([name]) => name.startsWith('opening-'));

// The tokens that change with the appearance, in file order, with their light values.
export const light = [
  ...seq('color', [
    'canvas', 'surface', 'raised', 'card', 'hover', 'input', 'text', 'secondary', 'muted', 'action', 'line',
    'warning', 'error', 'focus', 'glow', 'brand', 'destination', 'complete', 'paper', 'shadow', 'backdrop',
    'action-shade', 'signal', 'signal-key', 'signal-key-shade', 'signal-key-ink', 'signal-on-paper',
  ], [
    '#e7e4d7', '#f4f0e4', '#f4f0e4', '#f4f0e4', '#e7e4d7', '#e7e4d7', '#172126', '#3b4950', '#4f5e66',
    '#486c7c', '#17222a26', '#85540f', '#a8472a', '#3f6372', 'transparent', '#486c7c', '#46605a', '#2f6a45',
    '#f4f0e4', '#2a3a4a2e', '#1d2a3099', '#3f6372', '#b13f0c', '#b13f0c', '#892c00', '#f4f0e4', '#b13f0c',
  ]),
  ['action-text', '#f4f0e4'], ['line-hover', '#17222a55'], ['error-text', '#9a3d22'], ['error-plane', '#f6e4dc'],
  ['brand-ink', '#f4f0e4'], ['transfer-plane', '#dfe6e8'], ['transfer-rail', '#c9c5b6'],
  ['source-plane', '#fcfbf7'], ['complete-plane', '#e2efe6'],
  ...seq('loader', ['ground', 'face-light', 'face', 'face-shade', 'edge', 'depth'],
    ['#e7e3d7', '#ffffff', '#e4e0d3', '#c3beaf', '#f2efe6', '#a8a392']),
  ['facts-plane', '#f8f6f0'], ['choice-plane', '#f4f0e4'], ['workspace-plane', '#f8f6f0'],
  ...seq('copper', ['highlight', 'plane', 'shade'], ['#8a7040', '#efe9dd', '#3f4d55']),
  ...seq('glacier', ['plane', 'shade'], ['#dfe6e8', '#3f4d55']),
  ...seq('paper', ['ink', 'secondary', 'muted', 'input', 'line', 'edge'],
    ['#172126', '#3f4d55', '#4f5e66', '#efece4', '#17222a30', '#75858c']),
  ['frame-highlight', '#ffffffcc'], ['stage-light', 'transparent'],
  ...seq('mineral', ['action', 'action-hover', 'action-text', 'action-shade'],
    ['#486c7c', '#3f6372', '#f4f0e4', '#3f6372']),
  ['disabled-opacity', 0.72],
  ...openingLight,
  ['edge-control', '#75858c'], ['accent-brass', '#e0c98f'],
  ['color-tint', '#1f2f3a'], ['color-lit-plate', '#fffcf3'], ['color-lit-key', '#8ba8b4'],
  ['color-lamp-brass', '#b9994f'], ['grain-opacity', 0.14],
];
