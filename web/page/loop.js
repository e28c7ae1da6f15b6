// The animation of the page: a frame pass (or a slice of a playing script)
// for each displayed frame, the 100 ms timer on an interval, and the passes
// a second in the status line.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).loop = function (page) {
  const api = page.api;
  // Passes a displayed frame may catch up when the frame rate is paced.
  const catchUpPasses = 4;
  const timerIntervalMs = 100;
  const rateIntervalMs = 1000;
  page.timerIntervalMs = timerIntervalMs;

  const frameRate = page.byId('frame-rate');
  const passRate = page.byId('pass-rate');
  frameRate.value = String(page.choices.fps);
  let scheduleStart = 0;
  let scheduledPasses = 0;
  frameRate.addEventListener('change', () => {
    page.remember('fps', Number(frameRate.value));
    scheduleStart = 0;
  });
  // Power on starts the schedule afresh.
  page.restartSchedule = function () {
    scheduleStart = 0;
  };

  function pagePass() {
    if (api.pass()) page.appendLog(page.readText(api.sentence()));
    page.passes++;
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
    if (page.playing()) {
      page.playSlice(now);
    } else if (page.running && api.playActive() === 0) {
      // A paused script holds the loop too: its passes are the script's.
      if (api.powerOffRequested()) {
        page.running = false;
        page.flushLog();
        passRate.textContent = '';
        page.showPower();
      } else {
        for (let n = duePasses(now); n > 0; n--) pagePass();
      }
    }
    page.present();
    page.syncSettings();
    window.requestAnimationFrame(loopFrame);
  }
  window.requestAnimationFrame(loopFrame);

  let lastRatePasses = 0;
  window.setInterval(() => {
    if (page.running) passRate.textContent = page.passes - lastRatePasses + ' passes/s';
    lastRatePasses = page.passes;
  }, rateIntervalMs);

  // The 100 ms timer. A playing script's own ticks run the timer. Either
  // tick takes the animation's picture.
  window.setInterval(() => {
    page.flushLog();
    if (!page.playing()) {
      api.tick();
      if (api.replayActive()) page.replayTicked();
    }
    page.checkAnimation();
  }, timerIntervalMs);
};
