// Power: On and Off, and the line that tells which.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).power = function (page) {
  const api = page.api;
  const powerState = page.byId('power-state');

  page.showPower = function () {
    powerState.textContent = page.running ? 'On' : 'Off \u2014 press On to power up';
    powerState.classList.toggle('off', !page.running);
    if (page.running) page.clearReady();
  };

  function powerOn() {
    page.hand('powerOn', 'On');
    api.powerOn();
    page.running = true;
    page.restartSchedule();
    page.showPower();
  }

  // Off ends a replay too (onReplayEnded).
  function powerOff() {
    page.hand('powerOff', 'Off');
    api.powerOff();
  }

  // On and Off take no focus, as in the window, so that no key ever
  // presses them.
  for (const [id, action] of [['power-on', powerOn], ['power-off', powerOff]]) {
    const button = page.byId(id);
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', action);
  }
};
