// The instrument's keys: the caps and the face, the PC keyboard, the wheel
// over the face, and Help, which lists them.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).keys = function (page) {
  const api = page.api;
  const byId = page.byId;
  // One notch of a wheel, as browsers report it in pixels or lines.
  const wheelPixelsPerDetent = 100;
  const wheelLinesPerDetent = 3;

  // The instrument's keys by the names the module gives them (F1, F2,
  // PUSH, UP, DOWN), each pressed through the module by that name.
  const keyActions = {};
  const keyLabels = {};
  const keyNames = [];
  for (let i = 0; i < api.keyCount(); ++i) {
    const pointer = api.keyName(i);
    const name = page.readText(pointer);
    // The name stays where the module keeps it, so it is passed back as is.
    keyActions[name] = () => {
      page.hand('key', 'a key');
      api.key(pointer);
    };
    keyLabels[name] = page.readText(api.keyLabel(i));
    keyNames.push(name);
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

  // Help: each key, how a mouse presses it and its PC keys, from the
  // module's keyboard table, which the window's key routing reads too.
  const helpRows = byId('help-keys').tBodies[0];
  for (let i = 0; i < api.keyCount(); ++i) {
    const row = helpRows.insertRow();
    const name = page.readText(api.keyName(i));
    for (const text of [name + ' (' + keyLabels[name] + ')', page.readText(api.keyMouse(i)),
                        page.readText(api.keyKeyboard(i))]) {
      row.insertCell().textContent = text;
    }
  }
  byId('help-version').textContent = 'Version ' + page.readText(api.version()) + '.';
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
    if (help.open || page.animationDialog.open) return;
    const units = page.withText(event.key, (key) => api.altitudeStep(key, event.shiftKey ? 1 : 0));
    if (units !== 0) {
      if (typing(event.target)) return;
      event.preventDefault();
      // On the page the step is the altitude slider's, moved by hand.
      page.hand('altitudeSlider', 'Page Up/Down');
      api.stepAltitude(units);
      const altitude = page.feeds[0];
      page.showFeed(altitude);
      altitude.typed.value = String(altitude.get());
      return;
    }
    const index = page.withText(event.key, (key) => api.pcKey(key));
    if (index < 0) return;
    const action = keyNames[index];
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
};
