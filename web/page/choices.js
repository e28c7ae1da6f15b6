// What the page remembers between visits in the browser's storage: the
// page's own choices (zoom, frame rate, scales, ...) and, with Keep Settings,
// the instrument's settings, as the window keeps them in a file.
'use strict';

(function () {
  const parts = (window.tq20Parts = window.tq20Parts || {});
  const choicesKey = 'tq20.choices';
  const settingsKey = 'tq20.settings';

  // Choices remembered between visits; anything unreadable gives the defaults.
  const defaultChoices = { zoom: 0, fps: 0, keep: false, lcdScale: 2, logSymbols: false, playSpeed: 1 };
  const choiceChecks = {
    zoom: (v) => [0, 1, 2, 3, 4].includes(v),
    fps: (v) => [0, 25, 50, 100].includes(v),
    keep: (v) => typeof v === 'boolean',
    lcdScale: (v) => Number.isInteger(v) && v >= 1 && v <= 8,
    logSymbols: (v) => typeof v === 'boolean',
    playSpeed: (v) => [1, 2, 5, 10].includes(v),
  };

  parts.choices = function (page) {
    page.choiceProblem = '';
    function readChoices() {
      const choices = Object.assign({}, defaultChoices);
      let stored = null;
      try {
        stored = window.localStorage.getItem(choicesKey);
      } catch (error) {
        return choices;
      }
      if (stored === null) return choices;
      let parsed = null;
      try {
        parsed = JSON.parse(stored);
      } catch (error) {
        parsed = null;
      }
      if (parsed === null || typeof parsed !== 'object') {
        page.choiceProblem = 'The remembered choices were unreadable; the defaults are used.';
        return choices;
      }
      for (const name of Object.keys(defaultChoices)) {
        if (!(name in parsed)) continue;
        if (choiceChecks[name](parsed[name])) choices[name] = parsed[name];
        else page.choiceProblem = 'Ignored the remembered ' + name + ' "' + String(parsed[name]).slice(0, 20) + '".';
      }
      return choices;
    }
    const choices = readChoices();
    page.choices = choices;
    page.remember = function (name, value) {
      choices[name] = value;
      try {
        window.localStorage.setItem(choicesKey, JSON.stringify(choices));
      } catch (error) {
        // A browser that keeps nothing (private mode, storage off) still works.
      }
    };
  };

  // Keep Settings: the instrument's record in the browser's storage.
  parts.keptSettings = function (page) {
    const api = page.api;
    const keepSettings = page.byId('keep-settings');
    keepSettings.checked = page.choices.keep;
    function storedSettings() {
      try {
        return window.localStorage.getItem(settingsKey) || '';
      } catch (error) {
        return '';
      }
    }
    function installKeep() {
      page.withText(keepSettings.checked ? storedSettings() : '',
                    (text) => api.keepSettings(keepSettings.checked ? 1 : 0, text));
      page.syncSettings();
    }
    // After passes and ticks: what the instrument saved goes to the
    // browser's storage; a damaged record found at power-on is reported.
    page.syncSettings = function () {
      if (api.settingsUnreadable()) page.showStatus('Stored settings were unreadable; the defaults are loaded.', true);
      if (!api.settingsChanged() || !keepSettings.checked) return;
      try {
        window.localStorage.setItem(settingsKey, page.readText(api.settingsText()));
      } catch (error) {
        page.showStatus('Could not keep the settings: ' + error.message + '.', true);
      }
    };
    keepSettings.addEventListener('change', () => {
      page.remember('keep', keepSettings.checked);
      installKeep();
      page.showStatus(keepSettings.checked ? 'Settings are kept in this browser.' : 'Settings are no longer kept.');
    });
    installKeep();
  };
})();
