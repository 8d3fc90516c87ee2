// Where the native title bar overlays the page (the Macintosh window shell), a drag handle across the top.
// Elsewhere the window keeps its own title bar and this does nothing.
(() => {
  if (!window.desktopBridge?.available() || !/Macintosh/.test(navigator.userAgent)) return;
  document.documentElement.dataset.nativeChrome = 'overlay';
  const handle = document.createElement('div');
  handle.className = 'native-window-handle';
  handle.setAttribute('aria-hidden', 'true');
  handle.setAttribute('data-window-drag-region', '');
  document.body.prepend(handle);
})();
