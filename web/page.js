// The simulator's page: the window's controls wired to the instrument core,
// which tq20.js brings as WebAssembly (see tq20_web.cpp for its functions).
// One frame pass per displayed frame (requestAnimationFrame) while the
// instrument is on, the 100 ms timer on an interval, the frame painted on the
// canvas in the palette's colours.
'use strict';

(function () {
  // The log keeps the newest sentences only: one arrives every pass while
  // serial output is on, and a log without end would grow by thousands of
  // elements a minute.
  const logLineLimit = 1000;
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

  function showStatus(text, problem) {
    statusMessage.textContent = text;
    statusMessage.classList.toggle('problem', Boolean(problem));
  }

  // Page layout: the window's pixel becomes a whole number of device pixels,
  // as many as fit the height of the browser window.
  function fitScale() {
    const ratio = window.devicePixelRatio || 1;
    const available = Math.max(0, window.innerHeight - pageMarginPixels) * ratio;
    const scale = Math.max(1, Math.min(largestScale, Math.floor(available / faceUnitsHigh)));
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
    const api = {
      reset: module._tq20_reset,
      powerOn: module._tq20_power_on,
      powerOff: module._tq20_power_off,
      powerOffRequested: module._tq20_power_off_requested,
      pass: module._tq20_pass,
      tick: module._tq20_tick,
      keyCount: module._tq20_key_count,
      keyName: module._tq20_key_name,
      key: module._tq20_key,
      altitudeMin: module._tq20_altitude_min,
      altitudeMax: module._tq20_altitude_max,
      vsiMin: module._tq20_vsi_min,
      vsiMax: module._tq20_vsi_max,
      setAltitude: module._tq20_set_altitude,
      setVsi: module._tq20_set_vsi,
      altitude: module._tq20_altitude,
      vsi: module._tq20_vsi,
      setSensor: module._tq20_set_sensor,
      setSensorModel: module._tq20_set_sensor_model,
      sensorModelOn: module._tq20_sensor_model_on,
      frameIndices: module._tq20_frame_indices,
      frameRgba: module._tq20_frame_rgba,
      frameWidth: module._tq20_frame_width,
      frameHeight: module._tq20_frame_height,
      sentence: module._tq20_sentence,
      replayMaxBytes: module._tq20_replay_max_bytes,
      replayBuffer: module._tq20_replay_buffer,
      replayStart: module._tq20_replay_start,
      replayMessage: module._tq20_replay_message,
      replayStop: module._tq20_replay_stop,
      replaySetSpeed: module._tq20_replay_set_speed,
      replayActive: module._tq20_replay_active,
      replayTimeOfDay: module._tq20_replay_time_of_day,
      replayProgress: module._tq20_replay_progress,
    };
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

    // ---- The Communications log ---------------------------------------------

    // One element a line: new lines are appended and the oldest removed, so
    // the browser lays out and paints only what changed, where replacing the
    // whole text of a field would redo every line ten times a second.
    const log = byId('log');
    let pendingLines = [];

    // A sentence's own carriage return ends its line, as in the window's log.
    function appendLog(sentence) {
      pendingLines.push(sentence.endsWith('\r') ? sentence.slice(0, -1) : sentence);
      if (pendingLines.length > 2 * logLineLimit) pendingLines = pendingLines.slice(-logLineLimit);
    }

    function flushLog() {
      if (pendingLines.length === 0) return;
      const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 2;
      const batch = document.createDocumentFragment();
      for (const line of pendingLines.slice(-logLineLimit)) {
        const row = document.createElement('div');
        row.textContent = line;
        batch.append(row);
      }
      pendingLines = [];
      log.append(batch);
      for (let excess = log.childElementCount - logLineLimit; excess > 0; excess--) {
        log.firstElementChild.remove();
      }
      if (atEnd) log.scrollTop = log.scrollHeight;
    }

    // ---- The frame loop -----------------------------------------------------

    let running = false;
    let passes = 0;

    function loopPass() {
      if (api.powerOffRequested()) {
        running = false;
        flushLog();
        passRate.textContent = '';
        return;
      }
      if (api.pass()) appendLog(readText(api.sentence()));
      present();
      passes++;
      window.requestAnimationFrame(loopPass);
    }

    // "On" powers the instrument up anew; a loop already running goes on.
    function powerOn() {
      api.powerOn();
      if (running) return;
      running = true;
      window.requestAnimationFrame(loopPass);
    }

    function powerOff() {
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
    for (let i = 0; i < api.keyCount(); ++i) {
      const pointer = api.keyName(i);
      // The name stays where the module keeps it, so it is passed back as is.
      keyActions[readText(pointer)] = () => api.key(pointer);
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
    byId('power-on').addEventListener('click', powerOn);
    byId('power-off').addEventListener('click', powerOff);

    // The window's keyboard keys. Where typing, a slider or the log needs a
    // key (arrows, Enter, + and - in a text field, arrows on a slider or to
    // scroll the log), it keeps it; F1 and F2 always reach the instrument.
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
    function keepsKey(target, key) {
      if (key === 'F1' || key === 'F2') return false;
      if (!(target instanceof Element)) return false;
      if (target.matches('input[type="text"], select')) return true;
      if (target.matches('input[type="range"], #log')) return key.startsWith('Arrow');
      return false;
    }
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      const action = keyboard[event.key];
      if (action === undefined || keepsKey(event.target, event.key)) return;
      event.preventDefault();
      keyActions[action]();
    });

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
      for (; wheelRemainder >= 1; wheelRemainder -= 1) api.keyClockwise();
      for (; wheelRemainder <= -1; wheelRemainder += 1) api.keyAnticlockwise();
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

    for (const feed of feeds) {
      feed.slider.min = String(feed.min);
      feed.slider.max = String(feed.max);
      showFeed(feed);
      feed.slider.addEventListener('input', () => setByHand(feed, Number(feed.slider.value)));
      feed.typed.addEventListener('change', () => commitTyped(feed));
      feed.typed.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') commitTyped(feed);
      });
      feed.typed.addEventListener('input', () => feed.typed.classList.remove('rejected'));
    }

    const sensorBox = byId('sensor-box');
    api.setSensor(sensorBox.checked ? 1 : 0);
    sensorBox.addEventListener('change', () => api.setSensor(sensorBox.checked ? 1 : 0));

    const sensorModel = byId('sensor-model');
    api.setSensorModel(sensorModel.checked ? 1 : 0);
    sensorModel.addEventListener('change', () => {
      api.setSensorModel(sensorModel.checked ? 1 : 0);
      showStatus('Sensor model ' + (api.sensorModelOn() ? 'on' : 'off') + '.');
    });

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
      feeds.forEach(showFeed);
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
      const replaying = api.replayActive();
      api.tick();
      if (replaying) {
        feeds.forEach(showFeed);
        if (api.replayActive()) showReplay(replayProgressText(), false);
        else replayEnded('Replay of ' + replayName + ' finished.');
      }
      flushLog();
    }, timerIntervalMs);

    // For scripts that drive the page (the browser tests): read-only views of
    // the loop and the frame.
    window.tq20Page = Object.freeze({
      get running() { return running; },
      get passes() { return passes; },
      frameIndices() {
        return Array.from(module.HEAPU8.subarray(api.frameIndices(),
                                                 api.frameIndices() + width * height));
      },
    });

    showStatus('Ready: press On.');
  }
})();
