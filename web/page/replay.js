// The flight-log replay: a log chosen as a file, fed into the instrument at
// the chosen speed by the 100 ms timer, with its progress beside it.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).replay = function (page) {
  const api = page.api;
  const byId = page.byId;
  const secondsPerHour = 3600;
  const secondsPerMinute = 60;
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
    page.feeds.forEach(page.showFeed);
  }

  // After a tick of the page's timer: the progress of a replay that goes on.
  page.replayTicked = function () {
    page.feeds.forEach(page.showFeed);
    showReplay(replayProgressText(), false);
  };

  // How a replay ended, as the module tells it: at its last fix, stopped,
  // or by an input the page reported.
  const endedBy = {
    powerOff: 'Replay stopped by Off.',
    altitudeSlider: 'Replay stopped: Altitude set by hand.',
    vsiSlider: 'Replay stopped: VSI set by hand.',
  };
  page.module.onReplayEnded = function (how, input) {
    if (how === 0) {
      replayEnded('Replay of ' + replayName + ' finished.');
    } else if (how === 1) {
      replayEnded('Replay stopped.');
    } else {
      const name = Object.keys(page.inputs).find((n) => page.inputs[n] === input);
      replayEnded(endedBy[name] || 'Replay stopped.');
    }
  };

  function rejectLog(name, reason) {
    const text = name + ': ' + reason + '. The flight log was not replayed.';
    showReplay(text, true);
    page.showStatus(text, true);
  }

  function startReplay(file, bytes) {
    page.hand('flightLog', 'a flight log');
    const pointer = api.replayBuffer(bytes.byteLength);
    if (pointer === 0) {
      rejectLog(file.name, page.readText(api.replayMessage()));
      return;
    }
    page.module.HEAPU8.set(new Uint8Array(bytes), pointer);
    const started = api.replayStart(Number(replaySpeed.value));
    const message = page.readText(api.replayMessage());
    if (!started) {
      rejectLog(file.name, message);
      return;
    }
    replayName = file.name;
    replayStop.disabled = false;
    page.showControls();
    page.showStatus(file.name + ': ' + message + '.');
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
  // The module tells the end (onReplayEnded), as of every other end.
  replayStop.addEventListener('click', () => api.replayStop());
};
