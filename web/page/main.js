// The simulator's page: the window's controls wired to the instrument core,
// which tq20.js brings as WebAssembly (see tq20_web.cpp for its functions).
// One frame pass per displayed frame (requestAnimationFrame) while the
// instrument is on, the 100 ms timer on an interval, the frame painted on the
// canvas in the palette's colours.
//
// Each file of this folder is one concern of the page, as the window's
// features are one folder each; they meet in one object, `page`, which every
// part receives and adds its functions to. The parts are loaded in the order
// of index.html and run here in the order below, which is the order the
// controls are wired in: a part may call another's function only from an
// event or a later part, never while the earlier part is being set up.
'use strict';

(function () {
  const parts = window.tq20Parts || {};
  // Set up before the instrument loads: what the page shows while it waits.
  const beforeInstrument = ['status', 'choices', 'embedding', 'layout'];
  const withInstrument = [
    'instrument', 'display', 'downloads', 'animation', 'log', 'keptSettings', 'loop', 'power', 'keys',
    'feeds', 'replay', 'player', 'links', 'zoom',
  ];

  const page = { byId: (id) => document.getElementById(id) };
  const missing = beforeInstrument.concat(withInstrument).filter((name) => typeof parts[name] !== 'function');
  if (missing.length > 0) {
    page.byId('status-message').textContent = 'The page could not be loaded (' + missing.join(', ') + ').';
    page.byId('status-message').classList.add('problem');
    return;
  }
  for (const name of beforeInstrument) parts[name](page);

  if (typeof createTq20Module !== 'function') {
    page.showStatus('The instrument (tq20.js) could not be loaded.', true);
    return;
  }
  createTq20Module().then(start, (error) => {
    page.showStatus('The instrument could not start: ' + error + '.', true);
  });

  function start(module) {
    page.module = module;
    for (const name of withInstrument) parts[name](page);
    const api = page.api;

    // For scripts that drive the page (the browser tests): read-only views of
    // the loop and the frame.
    window.tq20Page = Object.freeze({
      get running() { return page.running; },
      get passes() { return page.passes; },
      get playing() { return api.playActive() !== 0; },
      get animationPictures() { return api.animationPictures(); },
      frameIndices() {
        return Array.from(module.HEAPU8.subarray(api.frameIndices(),
                                                 api.frameIndices() + page.width * page.height));
      },
      lcdImage(scale) {
        return page.lcdPng(scale).then((blob) => new Promise((resolve) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result);
          reader.readAsDataURL(blob);
        }));
      },
      sessionScript() { return page.readText(api.sessionScript()); },
      logText() { return page.logText(); },
    });

    page.showPower();
    page.showPlayer();
    const problem = page.choiceProblem;
    page.showStatus(problem !== '' ? problem : page.readyText, problem !== '');
    const addressScript = page.search.get('script');
    if (addressScript) page.fetchScript(addressScript);
    page.openFragment();
  }
})();
