// What the instrument is fed: the Altitude and VSI sliders with their typed
// values, the sensor box and the sensor model.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).feeds = function (page) {
  const api = page.api;
  const byId = page.byId;
  const showStatus = page.showStatus;

  const feeds = [
    {
      name: 'Altitude',
      input: 'altitudeSlider',
      slider: byId('altitude-slider'),
      typed: byId('altitude-value'),
      min: api.altitudeMin(),
      max: api.altitudeMax(),
      set: api.setAltitude,
      get: api.altitude,
    },
    {
      name: 'VSI',
      input: 'vsiSlider',
      slider: byId('vsi-slider'),
      typed: byId('vsi-value'),
      min: api.vsiMin(),
      max: api.vsiMax(),
      set: api.setVsi,
      get: api.vsi,
    },
  ];
  page.feeds = feeds;

  function showFeed(feed) {
    const value = String(feed.get());
    feed.slider.value = value;
    if (document.activeElement !== feed.typed) feed.typed.value = value;
  }
  page.showFeed = showFeed;

  // A value typed beside a slider is the slider's, set by hand: it ends a
  // replay as moving the slider does (onReplayEnded).
  function setByHand(feed, value) {
    page.hand(feed.input, feed.name);
    feed.set(value);
    showFeed(feed);
    feed.typed.value = String(feed.get());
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
    page.hand('sensorBox', 'the sensor box');
    api.setSensor(sensorBox.checked ? 1 : 0);
  });

  const sensorModel = byId('sensor-model');
  api.setSensorModel(sensorModel.checked ? 1 : 0);
  sensorModel.addEventListener('change', () => {
    page.hand('sensorModel', 'the sensor model');
    api.setSensorModel(sensorModel.checked ? 1 : 0);
    showStatus('Sensor model ' + (api.sensorModelOn() ? 'on' : 'off') + '.');
  });

  // The sliders and boxes show what the instrument holds now.
  page.showControls = function () {
    feeds.forEach(showFeed);
    sensorBox.checked = api.sensorChecked() !== 0;
    sensorModel.checked = api.sensorModelOn() !== 0;
  };
};
