// The simulator's page: the window's controls wired to the instrument core,
// which tq20.js brings as WebAssembly (see tq20_web.cpp for its functions).
// One frame pass per displayed frame (requestAnimationFrame) while the
// instrument is on, the 100 ms timer on an interval, the frame painted on the
// canvas in the palette's colours.
'use strict';

(function () {
  // The log keeps the newest sentences only, as many as the window's: one
  // arrives every pass while serial output is on.
  const logLineLimit = 10000;
  // A message in the status line stands this long, then gives way.
  const messageTimeoutMs = 6000;
  // The player's share of one displayed frame when it runs unpaced (a link,
  // a Step), so that the tab stays responsive however long the script.
  const sliceMs = 12;
  // Passes a displayed frame may catch up when the frame rate is paced.
  const catchUpPasses = 4;
  // The Unicode block "Control Pictures" holds a symbol for each C0 control
  // character at U+2400 plus its code: U+2402 STX, U+2403 ETX, U+240D CR.
  const controlPictures = 0x2400;
  // Where the page keeps what it remembers between visits.
  const choicesKey = 'tq20.choices';
  const settingsKey = 'tq20.settings';
  const timerIntervalMs = 100;
  const rateIntervalMs = 1000;
  // Window pixels from the top of the face picture to the bottom of the
  // power buttons, the largest whole-pixel scale the page picks by itself,
  // and the CSS pixels kept for the page's padding and status line.
  const faceUnitsHigh = 300;
  const largestScale = 4;
  const pageMarginPixels = 48;
  // One notch of a wheel, as browsers report it in pixels or lines.
  const wheelPixelsPerDetent = 100;
  const wheelLinesPerDetent = 3;
  const secondsPerHour = 3600;
  const secondsPerMinute = 60;

  const byId = (id) => document.getElementById(id);
  const statusMessage = byId('status-message');
  const passRate = byId('pass-rate');

  let messageTimer = 0;
  function showStatus(text, problem) {
    statusMessage.textContent = text;
    statusMessage.classList.toggle('problem', Boolean(problem));
    window.clearTimeout(messageTimer);
    messageTimer = window.setTimeout(() => {
      statusMessage.textContent = '';
      statusMessage.classList.remove('problem');
    }, messageTimeoutMs);
  }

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
  let choiceProblem = '';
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
      choiceProblem = 'The remembered choices were unreadable; the defaults are used.';
      return choices;
    }
    for (const name of Object.keys(defaultChoices)) {
      if (!(name in parsed)) continue;
      if (choiceChecks[name](parsed[name])) choices[name] = parsed[name];
      else choiceProblem = 'Ignored the remembered ' + name + ' "' + String(parsed[name]).slice(0, 20) + '".';
    }
    return choices;
  }
  const choices = readChoices();
  function remember(name, value) {
    choices[name] = value;
    try {
      window.localStorage.setItem(choicesKey, JSON.stringify(choices));
    } catch (error) {
      // A browser that keeps nothing (private mode, storage off) still works.
    }
  }

  // Embedded: only the instrument and its keys.
  const search = new URLSearchParams(window.location.search);
  if (search.has('embed') || /(^|&)embed(&|$)/.test(window.location.hash.slice(1))) {
    document.body.classList.add('embed');
  }

  // Page layout: the window's pixel becomes a whole number of device pixels,
  // as many as fit the height of the browser window.
  function fitScale() {
    const ratio = window.devicePixelRatio || 1;
    const available = Math.max(0, window.innerHeight - pageMarginPixels) * ratio;
    const fit = Math.max(1, Math.min(largestScale, Math.floor(available / faceUnitsHigh)));
    const scale = choices.zoom === 0 ? fit : choices.zoom;
    document.documentElement.style.setProperty('--px', scale / ratio + 'px');
  }
  fitScale();
  window.addEventListener('resize', fitScale);

  if (typeof createTq20Module !== 'function') {
    showStatus('The instrument (tq20.js) could not be loaded.', true);
    return;
  }
  createTq20Module().then(start, (error) => {
    showStatus('The instrument could not start: ' + error, true);
  });

  function start(module) {
    const api = {};
    for (const name of Object.keys(module)) {
      if (!name.startsWith('_tq20_')) continue;
      // _tq20_power_on becomes powerOn.
      api[name.slice(6).replace(/_([a-z])/g, (m, c) => c.toUpperCase())] = module[name];
    }
    api.reset();

    // Bytes up to the terminating NUL, one character each: sentences keep
    // their control characters, messages are plain ASCII.
    function readText(pointer) {
      const heap = module.HEAPU8;
      let end = pointer;
      while (heap[end] !== 0) end++;
      let text = '';
      for (let i = pointer; i < end; i++) text += String.fromCharCode(heap[i]);
      return text;
    }

    // Text handed to the module in memory of its own, released after the call.
    function withText(text, call) {
      const bytes = new TextEncoder().encode(text);
      const pointer = module._malloc(bytes.length + 1);
      module.HEAPU8.set(bytes, pointer);
      module.HEAPU8[pointer + bytes.length] = 0;
      try {
        return call(pointer);
      } finally {
        module._free(pointer);
      }
    }

    function download(name, blob) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      window.setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }

    // ---- The display --------------------------------------------------------

    const canvas = byId('lcd');
    const context = canvas.getContext('2d', { alpha: false });
    const width = api.frameWidth();
    const height = api.frameHeight();
    let image = null;

    // The image lies on the module's memory; a grown memory is a new buffer,
    // and the image is made again over it.
    function present() {
      const pointer = api.frameRgba();
      if (image === null || image.data.buffer !== module.HEAPU8.buffer) {
        const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, pointer, width * height * 4);
        image = new ImageData(pixels, width, height);
      }
      context.putImageData(image, 0, 0);
    }
    present();

    // The frame as a PNG, each display pixel a block of scale x scale in the
    // palette's colour.
    function lcdPng(scale) {
      const source = module.HEAPU8.subarray(api.frameRgba(), api.frameRgba() + width * height * 4);
      const out = new ImageData(width * scale, height * scale);
      for (let y = 0; y < height * scale; y++) {
        const row = Math.floor(y / scale) * width;
        for (let x = 0; x < width * scale; x++) {
          const from = (row + Math.floor(x / scale)) * 4;
          out.data.set(source.subarray(from, from + 4), (y * width * scale + x) * 4);
        }
      }
      const picture = document.createElement('canvas');
      picture.width = width * scale;
      picture.height = height * scale;
      picture.getContext('2d').putImageData(out, 0, 0);
      return new Promise((resolve, reject) => picture.toBlob(
        (blob) => (blob ? resolve(blob) : reject(new Error('the browser made no PNG'))), 'image/png'));
    }

    const lcdScale = byId('lcd-scale');
    lcdScale.value = String(choices.lcdScale);
    lcdScale.addEventListener('change', () => remember('lcdScale', Number(lcdScale.value)));
    byId('save-lcd').addEventListener('click', () => {
      const scale = Number(lcdScale.value);
      lcdPng(scale).then((blob) => {
        download('tq20-lcd.png', blob);
        showStatus('LCD image saved at ' + scale + 'x.');
      }, (error) => showStatus('Could not save the LCD image: ' + error.message + '.', true));
    });
    byId('copy-lcd').addEventListener('click', () => {
      const scale = Number(lcdScale.value);
      if (!navigator.clipboard || typeof ClipboardItem !== 'function') {
        showStatus('This browser gives the page no clipboard for pictures here; use Save LCD Image.', true);
        return;
      }
      navigator.clipboard.write([new ClipboardItem({ 'image/png': lcdPng(scale) })]).then(
        () => showStatus('LCD copied at ' + scale + 'x.'),
        (error) => showStatus('Could not copy the LCD: ' + error.message, true));
    });

    // ---- Record Animation ---------------------------------------------------

    // The window's File > Record Animation: the module takes a picture of the
    // LCD inside every tick, this timer's or a playing script's, and hands the
    // whole file over at Stop, which downloads it. Off ends nothing, as in the
    // window: the timer goes on, and so do the pictures. The scale is the one
    // choice of the page's pictures, Save LCD Image's.
    const animationFile = readText(api.animationFileName());
    const recordAnimation = byId('record-animation');
    const stopAnimation = byId('stop-animation');
    const animationState = byId('animation-state');
    const animationDialog = byId('animation-dialog');
    const animationScale = byId('animation-scale');
    const animationSize = byId('animation-size');
    byId('animation-file').textContent = animationFile;
    for (let scale = api.animationMinScale(); scale <= api.animationMaxScale(); scale++) {
      animationScale.add(new Option(scale + 'x', String(scale)));
    }

    function animationSizeText(scale) {
      return width * scale + ' x ' + height * scale + ' pixels';
    }

    function showAnimation() {
      const recording = api.animationRecording() !== 0;
      recordAnimation.disabled = recording;
      stopAnimation.disabled = !recording;
      animationState.hidden = !recording;
      if (!recording) return;
      const scale = api.animationScale();
      animationState.textContent = 'Recording GIF ' + scale + 'x';
      animationState.title = 'Recording ' + animationFile + ' at ' + scale + 'x (' + animationSizeText(scale) +
        '); Stop Animation saves it';
    }

    function startAnimation(scale) {
      const started = api.animationStart(scale) !== 0;
      showAnimation();
      showStatus(readText(api.animationMessage()), !started);
    }

    // The file is copied out of the module's memory, which a later call may
    // move, and released there at once; a failure offers nothing.
    function finishAnimation() {
      const pointer = api.animationStop();
      const message = readText(api.animationMessage());
      showAnimation();
      if (pointer === 0) {
        showStatus(message, true);
        return;
      }
      const bytes = module.HEAPU8.slice(pointer, pointer + api.animationSize());
      api.animationRelease();
      download(animationFile, new Blob([bytes], { type: 'image/gif' }));
      showStatus(message);
    }

    // A tick whose picture failed has ended the recording and kept nothing.
    function checkAnimation() {
      if (api.animationFailed() === 0) return;
      showAnimation();
      showStatus(readText(api.animationMessage()), true);
    }

    recordAnimation.addEventListener('click', () => {
      animationScale.value = lcdScale.value;
      animationSize.textContent = animationSizeText(Number(animationScale.value));
      animationDialog.showModal();
    });
    animationScale.addEventListener('change', () => {
      animationSize.textContent = animationSizeText(Number(animationScale.value));
    });
    byId('animation-record').addEventListener('click', () => {
      const scale = Number(animationScale.value);
      animationDialog.close();
      if (Number.isInteger(scale) && scale >= api.animationMinScale() && scale <= api.animationMaxScale()) {
        lcdScale.value = String(scale);
        remember('lcdScale', scale);
      }
      startAnimation(scale);
    });
    stopAnimation.addEventListener('click', finishAnimation);
    // The window keeps what was recorded when it closes; a page cannot
    // download while it unloads, so the browser asks first.
    window.addEventListener('beforeunload', (event) => {
      if (api.animationRecording() === 0) return;
      event.preventDefault();
      event.returnValue = '';
    });
    showAnimation();

    // ---- The Communications log ---------------------------------------------

    // The sentences as sent, the newest logLineLimit of them; the rows show
    // them with or without symbols for the control characters.
    const log = byId('log');
    const logPause = byId('log-pause');
    const logSymbols = byId('log-symbols');
    logSymbols.checked = choices.logSymbols;
    let sentences = [];
    let pendingLines = [];

    function shownLine(sentence) {
      if (!logSymbols.checked) return sentence.endsWith('\r') ? sentence.slice(0, -1) : sentence;
      return sentence.replace(/[\x00-\x1f]/g, (c) => String.fromCharCode(controlPictures + c.charCodeAt(0)));
    }

    function appendLog(sentence) {
      if (logPause.checked) return;
      sentences.push(sentence);
      pendingLines.push(sentence);
      if (sentences.length > 2 * logLineLimit) sentences = sentences.slice(-logLineLimit);
      if (pendingLines.length > 2 * logLineLimit) pendingLines = pendingLines.slice(-logLineLimit);
    }

    // One element a line: new lines are appended and the oldest removed, so
    // the browser lays out and paints only what changed.
    function flushLog() {
      if (pendingLines.length === 0) return;
      const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 2;
      const batch = document.createDocumentFragment();
      for (const line of pendingLines.slice(-logLineLimit)) {
        const row = document.createElement('div');
        row.textContent = shownLine(line);
        batch.append(row);
      }
      pendingLines = [];
      log.append(batch);
      for (let excess = log.childElementCount - logLineLimit; excess > 0; excess--) {
        log.firstElementChild.remove();
      }
      if (atEnd) log.scrollTop = log.scrollHeight;
    }

    function redrawLog() {
      sentences = sentences.slice(-logLineLimit);
      log.replaceChildren();
      pendingLines = sentences.slice();
      flushLog();
      log.scrollTop = log.scrollHeight;
    }

    logSymbols.addEventListener('change', () => {
      remember('logSymbols', logSymbols.checked);
      redrawLog();
    });
    byId('log-clear').addEventListener('click', () => {
      sentences = [];
      pendingLines = [];
      log.replaceChildren();
    });
    byId('log-save').addEventListener('click', () => {
      flushLog();
      const lines = sentences.slice(-logLineLimit).map(shownLine);
      download('tq20-log.txt', new Blob([lines.join('\n') + (lines.length ? '\n' : '')], { type: 'text/plain' }));
      showStatus('Log saved: ' + lines.length + ' lines.');
    });

    // ---- Power, the status line and Keep Settings ---------------------------

    const powerState = byId('power-state');
    let running = false;
    let passes = 0;

    function showPower() {
      powerState.textContent = running ? 'On' : 'Off \u2014 press On to power up';
      powerState.classList.toggle('off', !running);
    }

    const keepSettings = byId('keep-settings');
    keepSettings.checked = choices.keep;
    function storedSettings() {
      try {
        return window.localStorage.getItem(settingsKey) || '';
      } catch (error) {
        return '';
      }
    }
    function installKeep() {
      withText(keepSettings.checked ? storedSettings() : '', (text) => api.keepSettings(keepSettings.checked ? 1 : 0, text));
      syncSettings();
    }
    // After passes and ticks: what the instrument saved goes to the
    // browser's storage; a damaged record found at power-on is reported.
    function syncSettings() {
      if (api.settingsUnreadable()) showStatus('Stored settings were unreadable; the defaults are loaded.', true);
      if (!api.settingsChanged() || !keepSettings.checked) return;
      try {
        window.localStorage.setItem(settingsKey, readText(api.settingsText()));
      } catch (error) {
        showStatus('Could not keep the settings: ' + error.message + '.', true);
      }
    }
    keepSettings.addEventListener('change', () => {
      remember('keep', keepSettings.checked);
      installKeep();
      showStatus(keepSettings.checked ? 'Settings are kept in this browser.' : 'Settings are no longer kept.');
    });
    installKeep();

    // ---- The frame loop -----------------------------------------------------

    const frameRate = byId('frame-rate');
    frameRate.value = String(choices.fps);
    let scheduleStart = 0;
    let scheduledPasses = 0;
    frameRate.addEventListener('change', () => {
      remember('fps', Number(frameRate.value));
      scheduleStart = 0;
    });

    function pagePass() {
      if (api.pass()) appendLog(readText(api.sentence()));
      passes++;
    }

    // Passes due now: one a displayed frame when unlimited, else on a fixed
    // schedule from when the rate was chosen.
    function duePasses(now) {
      const rate = Number(frameRate.value);
      if (rate === 0) return 1;
      if (scheduleStart === 0) {
        scheduleStart = now;
        scheduledPasses = 0;
      }
      const due = Math.floor((now - scheduleStart) * rate / 1000) - scheduledPasses;
      if (due > catchUpPasses) {
        scheduleStart = now;
        scheduledPasses = 0;
        return 1;
      }
      scheduledPasses += Math.max(0, due);
      return Math.max(0, due);
    }

    function loopFrame(now) {
      if (playing()) {
        playSlice(now);
      } else if (running && api.playActive() === 0) {
        // A paused script holds the loop too: its passes are the script's.
        if (api.powerOffRequested()) {
          running = false;
          flushLog();
          passRate.textContent = '';
          showPower();
        } else {
          for (let n = duePasses(now); n > 0; n--) pagePass();
        }
      }
      present();
      syncSettings();
      window.requestAnimationFrame(loopFrame);
    }
    window.requestAnimationFrame(loopFrame);

    function powerOn() {
      handInput('On');
      api.powerOn();
      running = true;
      scheduleStart = 0;
      showPower();
    }

    function powerOff() {
      handInput('Off');
      const replaying = api.replayActive();
      api.powerOff();
      if (replaying) replayEnded('Replay stopped by Off.');
    }

    let lastRatePasses = 0;
    window.setInterval(() => {
      if (running) passRate.textContent = passes - lastRatePasses + ' passes/s';
      lastRatePasses = passes;
    }, rateIntervalMs);

    // ---- Keys ---------------------------------------------------------------

    // The instrument's keys by the names the module gives them (F1, F2,
    // PUSH, UP, DOWN), each pressed through the module by that name.
    const keyActions = {};
    const keyLabels = {};
    for (let i = 0; i < api.keyCount(); ++i) {
      const pointer = api.keyName(i);
      const name = readText(pointer);
      // The name stays where the module keeps it, so it is passed back as is.
      keyActions[name] = () => {
        handInput('a key');
        api.key(pointer);
      };
      keyLabels[name] = readText(api.keyLabel(i));
    }
    const clickAreas = [
      ['key-f1', 'F1'],
      ['key-f2', 'F2'],
      ['key-push', 'PUSH'],
      ['key-clockwise', 'UP'],
      ['key-anticlockwise', 'DOWN'],
    ];
    for (const [id, action] of clickAreas) {
      byId(id).addEventListener('click', () => keyActions[action]());
    }
    // On and Off take no focus, as in the window, so that no key ever
    // presses them.
    for (const [id, action] of [['power-on', powerOn], ['power-off', powerOff]]) {
      const button = byId(id);
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', action);
    }

    // The window's keyboard keys and how a mouse presses the same key.
    const keyboard = {
      F1: 'F1',
      F2: 'F2',
      Enter: 'PUSH',
      ArrowUp: 'UP',
      ArrowRight: 'UP',
      '+': 'UP',
      '=': 'UP',
      ArrowDown: 'DOWN',
      ArrowLeft: 'DOWN',
      '-': 'DOWN',
    };
    const keyHelp = {
      F1: ['the F1 cap', 'F1'],
      F2: ['the F2 cap', 'F2'],
      PUSH: ['the centre knob', 'Enter'],
      UP: ['"+" button, wheel up over the face', 'Up, Right, +, ='],
      DOWN: ['"-" button, wheel down over the face', 'Down, Left, -'],
    };
    const helpRows = byId('help-keys').tBodies[0];
    for (const name of Object.keys(keyActions)) {
      const row = helpRows.insertRow();
      for (const text of [name + ' (' + keyLabels[name] + ')'].concat(keyHelp[name] || ['', ''])) {
        row.insertCell().textContent = text;
      }
    }
    byId('help-version').textContent = 'Version ' + readText(api.version()) + '.';
    const help = byId('help');
    byId('help-button').addEventListener('click', () => help.showModal());

    // A field being typed into keeps every key but F1 and F2; anywhere else
    // the instrument's keys reach the instrument, and a focused slider, log
    // or button does not take them first.
    function typing(target) {
      return target instanceof Element && target.matches('input[type="text"], input:not([type]), textarea') &&
        !help.open;
    }
    // An open dialog (Help, Record Animation) keeps the keys for itself.
    window.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      if (help.open || animationDialog.open) return;
      if (event.key === 'PageUp' || event.key === 'PageDown') {
        if (typing(event.target)) return;
        event.preventDefault();
        handInput('Page Up/Down');
        const replaying = api.replayActive();
        api.stepAltitude(event.shiftKey ? 1 : 0, event.key === 'PageUp' ? 1 : 0);
        showFeed(feeds[0]);
        feeds[0].typed.value = String(feeds[0].get());
        if (replaying) replayEnded('Replay stopped: Altitude set by hand.');
        return;
      }
      const action = keyboard[event.key];
      if (action === undefined) return;
      if (typing(event.target) && action !== 'F1' && action !== 'F2') return;
      event.preventDefault();
      event.stopPropagation();
      keyActions[action]();
    }, true);

    // The wheel over the face turns the rotary control, one detent a notch.
    const face = byId('face');
    let wheelRemainder = 0;
    face.addEventListener('wheel', (event) => {
      if (event.target instanceof Element && event.target.closest('.power')) return;
      event.preventDefault();
      const notches = event.deltaMode === WheelEvent.DOM_DELTA_LINE
        ? event.deltaY / wheelLinesPerDetent
        : event.deltaMode === WheelEvent.DOM_DELTA_PAGE
          ? event.deltaY
          : event.deltaY / wheelPixelsPerDetent;
      // Wheel up (negative delta) turns clockwise.
      wheelRemainder -= notches;
      for (; wheelRemainder >= 1; wheelRemainder -= 1) keyActions.UP();
      for (; wheelRemainder <= -1; wheelRemainder += 1) keyActions.DOWN();
    }, { passive: false });

    // ---- Sliders, typed values, the sensor box and the sensor model ---------

    const feeds = [
      {
        name: 'Altitude',
        slider: byId('altitude-slider'),
        typed: byId('altitude-value'),
        min: api.altitudeMin(),
        max: api.altitudeMax(),
        set: api.setAltitude,
        get: api.altitude,
      },
      {
        name: 'VSI',
        slider: byId('vsi-slider'),
        typed: byId('vsi-value'),
        min: api.vsiMin(),
        max: api.vsiMax(),
        set: api.setVsi,
        get: api.vsi,
      },
    ];

    function showFeed(feed) {
      const value = String(feed.get());
      feed.slider.value = value;
      if (document.activeElement !== feed.typed) feed.typed.value = value;
    }

    // A value set by hand ends a replay, as moving a slider does in the window.
    function setByHand(feed, value) {
      handInput(feed.name);
      const replaying = api.replayActive();
      feed.set(value);
      showFeed(feed);
      feed.typed.value = String(feed.get());
      if (replaying) replayEnded('Replay stopped: ' + feed.name + ' set by hand.');
    }

    function commitTyped(feed) {
      const text = feed.typed.value.trim();
      const value = /^[+-]?\d+$/.test(text) ? Number(text) : NaN;
      if (!Number.isSafeInteger(value) || value < feed.min || value > feed.max) {
        feed.typed.classList.add('rejected');
        showStatus(feed.name + ': "' + text + '" is not a whole number from ' + feed.min +
                   ' to ' + feed.max + '; the value stays ' + feed.get() + '.', true);
        feed.typed.value = String(feed.get());
        return;
      }
      feed.typed.classList.remove('rejected');
      if (value !== feed.get() || api.replayActive()) setByHand(feed, value);
      showStatus(feed.name + ' ' + value + '.');
    }

    // A slider is dragged from where it stands: a click does not jump it to
    // the pointer, and it takes no focus, so the arrows stay the rotary's.
    function dragSlider(feed, event) {
      if (event.button !== 0) return;
      event.preventDefault();
      const slider = feed.slider;
      const from = feed.get();
      const startX = event.clientX;
      const span = Math.max(1, slider.getBoundingClientRect().width);
      slider.setPointerCapture(event.pointerId);
      const move = (e) => {
        const value = Math.round(from + (e.clientX - startX) / span * (feed.max - feed.min));
        const limited = Math.min(feed.max, Math.max(feed.min, value));
        if (limited !== feed.get()) setByHand(feed, limited);
      };
      const end = () => {
        slider.removeEventListener('pointermove', move);
        slider.removeEventListener('pointerup', end);
        slider.removeEventListener('pointercancel', end);
      };
      slider.addEventListener('pointermove', move);
      slider.addEventListener('pointerup', end);
      slider.addEventListener('pointercancel', end);
    }

    for (const feed of feeds) {
      feed.slider.min = String(feed.min);
      feed.slider.max = String(feed.max);
      showFeed(feed);
      feed.slider.addEventListener('pointerdown', (event) => dragSlider(feed, event));
      feed.slider.addEventListener('mousedown', (event) => event.preventDefault());
      feed.slider.addEventListener('input', () => setByHand(feed, Number(feed.slider.value)));
      feed.typed.addEventListener('change', () => commitTyped(feed));
      feed.typed.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') commitTyped(feed);
      });
      feed.typed.addEventListener('input', () => feed.typed.classList.remove('rejected'));
    }

    const sensorBox = byId('sensor-box');
    api.setSensor(sensorBox.checked ? 1 : 0);
    sensorBox.addEventListener('change', () => {
      handInput('the sensor box');
      api.setSensor(sensorBox.checked ? 1 : 0);
    });

    const sensorModel = byId('sensor-model');
    api.setSensorModel(sensorModel.checked ? 1 : 0);
    sensorModel.addEventListener('change', () => {
      handInput('the sensor model');
      api.setSensorModel(sensorModel.checked ? 1 : 0);
      showStatus('Sensor model ' + (api.sensorModelOn() ? 'on' : 'off') + '.');
    });

    function showControls() {
      feeds.forEach(showFeed);
      sensorBox.checked = api.sensorChecked() !== 0;
      sensorModel.checked = api.sensorModelOn() !== 0;
    }
    // ---- Flight-log replay --------------------------------------------------

    const replayFile = byId('replay-file');
    const replaySpeed = byId('replay-speed');
    const replayStop = byId('replay-stop');
    const replayStatus = byId('replay-status');
    let replayName = '';

    function showReplay(text, problem) {
      replayStatus.textContent = text;
      replayStatus.classList.toggle('problem', Boolean(problem));
    }

    function twoDigits(n) {
      return String(n).padStart(2, '0');
    }

    function replayProgressText() {
      const t = api.replayTimeOfDay();
      const clock = twoDigits(Math.floor(t / secondsPerHour)) + ':' +
        twoDigits(Math.floor(t / secondsPerMinute) % secondsPerMinute) + ':' +
        twoDigits(t % secondsPerMinute);
      const percent = Math.floor(api.replayProgress() * 100);
      return 'Replaying ' + replayName + ': ' + clock + ' UTC, ' + percent + ' %';
    }

    function replayEnded(text) {
      replayStop.disabled = true;
      showReplay(text, false);
      feeds.forEach(showFeed);
    }

    function rejectLog(name, reason) {
      const text = name + ': ' + reason + '. The flight log was not replayed.';
      showReplay(text, true);
      showStatus(text, true);
    }

    function startReplay(file, bytes) {
      handInput('a flight log');
      const pointer = api.replayBuffer(bytes.byteLength);
      if (pointer === 0) {
        rejectLog(file.name, readText(api.replayMessage()));
        return;
      }
      module.HEAPU8.set(new Uint8Array(bytes), pointer);
      const started = api.replayStart(Number(replaySpeed.value));
      const message = readText(api.replayMessage());
      if (!started) {
        rejectLog(file.name, message);
        return;
      }
      replayName = file.name;
      replayStop.disabled = false;
      showControls();
      showStatus(file.name + ': ' + message + '.');
      showReplay(replayProgressText(), false);
    }

    replayFile.addEventListener('change', () => {
      const file = replayFile.files[0];
      // Choosing the same file again is a change too.
      replayFile.value = '';
      if (file === undefined) return;
      if (file.size > api.replayMaxBytes()) {
        rejectLog(file.name, 'the file is larger than ' + api.replayMaxBytes() / 1048576 + ' MB');
        return;
      }
      file.arrayBuffer().then(
        (bytes) => startReplay(file, bytes),
        (error) => rejectLog(file.name, 'the file could not be read (' + error.message + ')'));
    });

    replaySpeed.addEventListener('change', () => api.replaySetSpeed(Number(replaySpeed.value)));
    replayStop.addEventListener('click', () => {
      api.replayStop();
      replayEnded('Replay stopped.');
    });

    // ---- The 100 ms timer ---------------------------------------------------

    window.setInterval(() => {
      flushLog();
      // A playing script's own ticks run the timer. Either tick takes the
      // animation's picture.
      if (!playing()) {
        const replaying = api.replayActive();
        api.tick();
        if (replaying) {
          feeds.forEach(showFeed);
          if (api.replayActive()) showReplay(replayProgressText(), false);
          else replayEnded('Replay of ' + replayName + ' finished.');
        }
      }
      checkAnimation();
    }, timerIntervalMs);

    // ---- Scripts: a file, the address, a link -------------------------------

    const caption = byId('caption');
    const playPause = byId('play-pause');
    const playStep = byId('play-step');
    const playRestart = byId('play-restart');
    const playSpeed = byId('play-speed');
    const playStatus = byId('play-status');
    const scriptFile = byId('script-file');
    playSpeed.value = String(choices.playSpeed);
    playSpeed.addEventListener('change', () => remember('playSpeed', Number(playSpeed.value)));

    // The script loaded last, to restart it, and how it plays: paced (each
    // tick one real 100 ms at the speed, a pass a displayed frame) or at once
    // in slices (a link).
    let script = null;
    let paused = true;
    let paced = true;
    let stepLine = 0;
    let nextTickAt = 0;

    function playing() {
      return api.playActive() !== 0 && !paused;
    }

    function showPlayer() {
      const loaded = script !== null;
      const active = api.playActive() !== 0;
      playPause.disabled = !active;
      playPause.textContent = active && !paused ? 'Pause' : 'Play';
      playStep.disabled = !active;
      playRestart.disabled = !loaded;
      caption.textContent = readText(api.playCaption());
      caption.hidden = caption.textContent === '';
    }

    function showPlay(text, problem) {
      playStatus.textContent = text;
      playStatus.classList.toggle('problem', Boolean(problem));
    }

    // Reference pictures of compare lines come from the script's folder (a
    // script in the address) or among the files chosen with it.
    function decodePicture(blob) {
      return createImageBitmap(blob).then((bitmap) => {
        const scratch = document.createElement('canvas');
        scratch.width = bitmap.width;
        scratch.height = bitmap.height;
        const drawing = scratch.getContext('2d');
        drawing.drawImage(bitmap, 0, 0);
        return drawing.getImageData(0, 0, bitmap.width, bitmap.height);
      });
    }

    function giveReferences(findPicture) {
      const names = readText(api.playReferences()).split('\n').filter((n) => n !== '');
      return Promise.all(names.map((name) => findPicture(name).then(decodePicture).then((picture) => {
        const pointer = api.playReferenceBuffer(picture.width, picture.height);
        if (pointer === 0) return;
        module.HEAPU8.set(picture.data, pointer);
        withText(name, (text) => api.playAddReference(text, picture.width, picture.height));
      }, () => undefined)));
    }

    // Loads a script and starts it; a script too long or otherwise refused
    // leaves the instrument as it is.
    function loadScript(loaded) {
      const ok = loaded.fragment !== undefined
        ? withText(loaded.fragment, (text) => api.playFragment(text))
        : withText(loaded.text, (text) => api.playLoad(text));
      if (!ok) {
        showPlay(loaded.name + ': ' + readText(api.playMessage()) + '.', true);
        return Promise.resolve(false);
      }
      script = loaded;
      running = api.running() !== 0;
      paused = true;
      paced = loaded.paced;
      showPlay('Playing ' + loaded.name + '.', false);
      showControls();
      return giveReferences(loaded.findPicture).then(() => {
        paused = false;
        nextTickAt = 0;
        showPlayer();
        return true;
      });
    }

    function finishPlayback() {
      const status = api.playStatus();
      const message = readText(api.playMessage());
      running = api.running() !== 0;
      showPower();
      showControls();
      if (status !== 0) {
        showPlay(script.name + ', ' + message + '. The player stopped.', true);
        showStatus(script.name + ', ' + message + '.', true);
      } else {
        showPlay(script.name + ' played to its end.', false);
      }
      paused = true;
      showPlayer();
    }

    // Controls worked by hand end a playback, as in the window.
    function handInput(what) {
      if (api.playActive() === 0) return;
      api.playStop();
      paused = true;
      showPlay('Playback ended: ' + what + ' by hand.', false);
      showPlayer();
    }

    // Steps of the script for one displayed frame: paced, a pass a frame
    // (times the speed) and a tick every 100 ms / speed; unpaced, as many
    // as fit a slice of the frame's time.
    function playSlice(now) {
      const speed = Number(playSpeed.value);
      const deadline = performance.now() + sliceMs;
      let framePasses = 0;
      while (performance.now() < deadline) {
        const next = api.playNext();
        if (next === 3) break;
        if (stepLine !== 0 && api.playLine() !== stepLine) {
          stepLine = 0;
          paused = true;
          break;
        }
        const unpaced = !paced || stepLine !== 0;
        if (!unpaced && next === 0 && framePasses >= speed) break;
        if (!unpaced && next === 1) {
          if (nextTickAt === 0) nextTickAt = now;
          if (now < nextTickAt) break;
          nextTickAt += timerIntervalMs / speed;
        }
        if (api.playStep()) appendLog(readText(api.sentence()));
        if (next === 0) {
          framePasses++;
          passes++;
        }
      }
      running = api.running() !== 0;
      showPower();
      if (api.playActive() === 0) finishPlayback();
      else showPlayer();
      // The sliders and boxes show what the script set, as the window's do,
      // once a displayed frame.
      if (api.playActive() !== 0) showControls();
    }

    playPause.addEventListener('click', () => {
      paused = !paused;
      stepLine = 0;
      nextTickAt = 0;
      showPlayer();
    });
    playStep.addEventListener('click', () => {
      if (api.playNext() === 3) return;
      stepLine = api.playLine();
      paused = false;
    });
    playRestart.addEventListener('click', () => {
      if (script !== null) loadScript(script);
    });

    function noPicture(name) {
      return Promise.reject(new Error('no picture ' + name));
    }

    scriptFile.addEventListener('change', () => {
      const files = Array.from(scriptFile.files);
      scriptFile.value = '';
      const text = files.find((f) => !/\.png$/i.test(f.name));
      if (text === undefined) return;
      if (text.size > 65536) {
        showPlay(text.name + ': the script is longer than 64 kB.', true);
        return;
      }
      const pictures = new Map(files.filter((f) => /\.png$/i.test(f.name)).map((f) => [f.name, f]));
      text.text().then((body) => loadScript({
        name: text.name,
        text: body,
        paced: true,
        findPicture: (name) => (pictures.has(name) ? Promise.resolve(pictures.get(name)) : noPicture(name)),
      }), (error) => showPlay(text.name + ': the file could not be read (' + error.message + ').', true));
    });

    // A script given in the address (?script=PATH), its pictures beside it.
    function fetchScript(path) {
      const base = new URL(path, window.location.href);
      fetch(base).then((response) => {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.text();
      }).then((body) => loadScript({
        name: path,
        text: body,
        paced: true,
        findPicture: (name) => fetch(new URL(name, base)).then((r) => {
          if (!r.ok) throw new Error('HTTP ' + r.status);
          return r.blob();
        }),
      }), (error) => showPlay(path + ': the script could not be fetched (' + error.message + ').', true));
    }

    // A link: the fragment's script runs at once, in slices.
    function openFragment() {
      const fragment = window.location.hash.slice(1);
      if (fragment === '') return;
      const result = withText(fragment, (text) => api.fragment(text));
      if (result & 4) {
        showPlay('The link was not opened: ' + readText(api.playMessage()) + '.', true);
        showStatus('The link was not opened: ' + readText(api.playMessage()) + '.', true);
        return;
      }
      if (!(result & 2)) return;
      loadScript({ name: 'the link', fragment, paced: false, findPicture: noPicture });
    }
    window.addEventListener('hashchange', openFragment);

    // ---- The session as a script and as a link ------------------------------

    byId('save-session').addEventListener('click', () => {
      download('tq20-session.tq20', new Blob([readText(api.sessionScript())], { type: 'text/plain' }));
      showStatus('Session script saved.');
    });
    const linkRow = byId('link-row');
    const linkField = byId('link-field');
    byId('make-link').addEventListener('click', () => {
      const fragment = readText(api.sessionLink());
      if (fragment === '') {
        showStatus('The session is too long for a link; save it as a script instead.', true);
        return;
      }
      const embedded = document.body.classList.contains('embed') ? 'embed&' : '';
      const url = window.location.href.split('#')[0] + '#' + embedded + fragment;
      // Not a new history entry, and no hashchange: the page already shows it.
      window.history.replaceState(null, '', url);
      linkRow.hidden = false;
      linkField.value = url;
      const note = api.sessionRestored()
        ? ' The instrument restored kept settings, which the link cannot carry.' : '';
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(url).then(() => showStatus('Link copied.' + note, note !== ''),
          () => showStatus('Link in the address bar.' + note, note !== ''));
      } else {
        showStatus('Link in the address bar.' + note, note !== '');
      }
    });

    // ---- Zoom ---------------------------------------------------------------

    const zoom = byId('zoom');
    zoom.value = String(choices.zoom);
    zoom.addEventListener('change', () => {
      remember('zoom', Number(zoom.value));
      fitScale();
    });

    // For scripts that drive the page (the browser tests): read-only views of
    // the loop and the frame.
    window.tq20Page = Object.freeze({
      get running() { return running; },
      get passes() { return passes; },
      get playing() { return api.playActive() !== 0; },
      get animationPictures() { return api.animationPictures(); },
      frameIndices() {
        return Array.from(module.HEAPU8.subarray(api.frameIndices(),
                                                 api.frameIndices() + width * height));
      },
      lcdImage(scale) {
        return lcdPng(scale).then((blob) => new Promise((resolve) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result);
          reader.readAsDataURL(blob);
        }));
      },
      sessionScript() { return readText(api.sessionScript()); },
      logText() { return sentences.slice(-logLineLimit).map(shownLine).join('\n'); },
    });

    showPower();
    showPlayer();
    showStatus(choiceProblem !== '' ? choiceProblem : 'Ready: press On.', choiceProblem !== '');
    const addressScript = search.get('script');
    if (addressScript) fetchScript(addressScript);
    openFragment();
  }
})();
