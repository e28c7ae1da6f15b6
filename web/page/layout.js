// The page's layout: the zoom, which makes the window's pixel a whole number
// of device pixels, by default as many as fit the height of the browser
// window.
'use strict';

(function () {
  const parts = (window.tq20Parts = window.tq20Parts || {});
  // Window pixels from the top of the face picture to the bottom of the
  // power buttons, the largest whole-pixel scale the page picks by itself,
  // and the CSS pixels kept for the page's padding and status line.
  const faceUnitsHigh = 300;
  const faceUnitsWide = 241;
  const largestScale = 4;
  const pageMarginPixels = 48;

  // Embedded, the instrument is all the frame shows: the largest whole
  // scale that fits its width and height, whatever the zoom kept.
  function embeddedScale(ratio) {
    const wide = Math.floor(window.innerWidth * ratio / faceUnitsWide);
    const high = Math.floor(window.innerHeight * ratio / faceUnitsHigh);
    return Math.max(1, Math.min(wide, high));
  }

  parts.layout = function (page) {
    page.fitScale = function () {
      const ratio = window.devicePixelRatio || 1;
      const available = Math.max(0, window.innerHeight - pageMarginPixels) * ratio;
      const fit = Math.max(1, Math.min(largestScale, Math.floor(available / faceUnitsHigh)));
      const scale = page.embedded ? embeddedScale(ratio) : page.choices.zoom === 0 ? fit : page.choices.zoom;
      document.documentElement.style.setProperty('--px', scale / ratio + 'px');
    };
    page.fitScale();
    window.addEventListener('resize', page.fitScale);
  };

  parts.zoom = function (page) {
    const zoom = page.byId('zoom');
    zoom.value = String(page.choices.zoom);
    zoom.addEventListener('change', () => {
      page.remember('zoom', Number(zoom.value));
      page.fitScale();
    });
  };
})();
