// The roles of the theme adapter (tokens.css): what the style sheets read. Each plain role names a raw
// token by the adapter's naming rule; the derived roles below point at another role or compose tokens.

export const plainRoles = `
canvas surface raised card hover input text secondary muted action action-text action-shade line line-hover
warning error error-text error-plane focus glow font shadow backdrop brand brand-ink destination complete
complete-plane signal signal-on-paper signal-key signal-key-shade signal-key-ink tint lit-plate lit-key
lamp-brass paper paper-ink paper-secondary paper-muted paper-input paper-line paper-edge frame-highlight
stage-light transfer-plane transfer-rail source-plane source-tracking facts-plane choice-plane workspace-plane
copper-highlight copper-plane copper-shade glacier-plane glacier-shade mineral-action mineral-action-hover
mineral-action-text mineral-action-shade grain-opacity
type-tiny type-body type-medium type-title type-section type-display weight-normal weight-medium weight-strong
space-xs space-sm space-md space-lg space-xl space-2xl space-3xl
corner-surface corner-part corner-inner corner-plate corner-sheet corner-chip corner-control corner-detail
corner-flat corner-pill about-width about-height about-mark-size about-icon-size
motion motion-enter motion-stagger motion-distance motion-ease motion-exit motion-exit-ease motion-travel
motion-resize motion-press motion-field motion-switch motion-disclose motion-return-settle press-shift
content-width sidebar-width control-height focused-width leading leading-title leading-hero leading-control
label-tracking title-tracking disabled-opacity disabled-opacity-recess handoff-angle indicator-width stroke
stroke-strong file-width file-height file-symbol-width file-symbol-height spinner-period mark-size
chevron-size check-size icon-size dialog-margin-x dialog-margin-y dialog-width list-max-height path-max-width
select-width select-width-compact badge-size badge-inset pill-inset pill-gap job-copy-basis hidden-size
review-nav-width review-nav-compact-width review-inspector-width
elevation-dialog elevation-raised elevation-lifted elevation-card
loader-tile-shadow loader-perspective loader-height loader-copy-width loader-phone-field loader-gap
loader-inset loader-lift loader-ground loader-face-light loader-face loader-face-shade loader-edge loader-depth
opening-ink opening-ink-muted opening-ink-hover opening-paper opening-paper-edge opening-ground
opening-metal-1 opening-metal-2 opening-metal-3 opening-metal-4 opening-metal-5 opening-metal-6
opening-metal-edge opening-metal-high opening-metal-low
key-travel key-travel-recess key-ring-inset key-cast-y key-cast-y-0 key-cast-blur key-cast-blur-0
key-cast-spread key-cut-y key-cut-press-y key-cut-blur key-cut-blur-press key-lip-y key-lip-drop
key-press-cut-y key-press-cut-blur key-press-lip-y key-hold-travel key-legend-travel key-legend-pad
key-pad-width key-legend-underline-offset key-hairline key-focus-width key-focus-gap
rotary-width rotary-height rotary-knob rotary-pointer-width rotary-pointer-length rotary-tick-radius
rotary-tick-length rotary-label-radius rotary-label-font
knob-size knob-inset knob-track-w knob-track-h knob-y knob-y-hold knob-cast-y knob-cast-hold-y knob-cast-blur
knob-cast-blur-hold knob-cast-spread
lamp-size lamp-size-large lamp-gap lamp-inset lamp-legend-width
dial-size dial-right dial-pointer-right dial-pointer-size dial-select-pad-right
layout-job-gutter layout-field-pad layout-switch-gap layout-action-width
machine-actuation machine-reset machine-seconds-down machine-seconds-up machine-hysteresis machine-settle
alpha-cast alpha-cut alpha-cut-press alpha-track-on alpha-turn alpha-knob alpha-knob-cast alpha-press-cut
alpha-press-top alpha-press-lip
`.trim().split(/\s+/);

// Group words that only say the kind of value; the role drops them.
export const kindWords = ['color-', 'time-', 'scalar-', 'value-', 'size-'];

// Roles that are not a plain renaming: [role, CSS value].
const px = (token) => `calc(var(--fh-porterly-${token}) * 1px)`;
const clampVw = (group) =>
  `clamp(${px(`${group}-min`)}, calc(var(--fh-porterly-${group}-vw) * 1vw), ${px(`${group}-max`)})`;
const ranks = [['1', 'commit'], ['2', 'section'], ['3', 'work'], ['4', 'quiet']];

export const derivedRoles = [
  ['font-data', 'var(--daw-font)'],
  ['type-small', 'var(--daw-type-body)'],
  ['type-route', 'var(--daw-type-title)'],
  ['loader-title-size', 'var(--daw-type-title)'],
  ...['inset-page', 'inset-card', 'gap-group', 'group-gap'].map((r) => [r, 'var(--daw-space-2xl)']),
  ['inset-nested', 'var(--daw-space-lg)'],
  ['gap-section', 'var(--daw-space-3xl)'],
  ['gap-related', 'var(--daw-space-md)'], ['paragraph-after', 'var(--daw-space-md)'],
  ['gap-label', 'var(--daw-space-sm)'], ['indicator-inset', 'var(--daw-space-sm)'],
  ['corner-inset', 'var(--daw-corner-control)'], ['radius-control', 'var(--daw-corner-control)'],
  ['radius', 'var(--daw-corner-surface)'],
  ['radius-full', 'var(--daw-corner-pill)'],
  ['hero-accent', 'var(--daw-brand)'],
  ['loader-copy', 'var(--daw-surface)'],
  ['meta-min-width', px('meta-column-min-width')],
  ['led-size', px('indicator-led')],
  ['edge', 'var(--fh-porterly-edge-control)'],
  ['accent', 'var(--fh-porterly-accent-brass)'],
  ['band-inset', clampVw('band-inset')],
  ['hero-size', clampVw('hero-size')],
  ...ranks.flatMap(([n, name]) =>
    ['h', 'px', 'font', 'icon'].map((part) => [`rank-${n}-${part}`, px(`rank-${name}-${part}`)])),
  ['ease-press', 'var(--fh-porterly-motion-ease-press)'],
  ['ease-release', 'var(--fh-porterly-motion-ease-release)'],
];

const msRoles = new Set(['motion', 'motion-enter', 'motion-stagger', 'motion-exit', 'motion-travel',
  'motion-resize', 'motion-press', 'motion-field', 'motion-switch', 'motion-disclose', 'motion-return-settle',
  'spinner-period']);

// The unit a plain role adds to its bare number: 'px', 'ms', '%' or '' (ratios and machine settings).
export function unitOf(role) {
  if (msRoles.has(role)) return 'ms';
  if (role.startsWith('alpha-')) return '%';
  if (/^(leading|disabled-opacity|machine-|grain-opacity|weight-)/.test(role)) return '';
  return 'px';
}

// Inside a paper surface the same rules draw dark ink on ivory: [role, role it becomes].
export const paperRoles = [
  ['action', 'mineral-action'], ['action-text', 'mineral-action-text'], ['action-shade', 'mineral-action-shade'],
  ['brand', 'mineral-action'], ['brand-ink', 'mineral-action-text'],
  ['signal', 'signal-on-paper'], ['copper-shade', 'mineral-action-hover'],
  ['raised', 'paper-input'], ['input', 'paper-input'], ['hover', 'paper-input'],
  ['text', 'paper-ink'], ['secondary', 'paper-secondary'], ['muted', 'paper-muted'],
  ['line', 'paper-line'], ['line-hover', 'paper-line'], ['edge', 'paper-edge'],
  ['destination', 'paper-ink'], ['focus', 'paper-ink'],
];
