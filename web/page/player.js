// The script player: a tq20-run script from a file, from the address or from
// a link (links.js), played paced or at once, with Play/Pause, Step,
// Restart, its speed and its caption.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).player = function (page) {
  const api = page.api;
  const byId = page.byId;
  const readText = page.readText;
  // The player's share of one displayed frame when it runs unpaced (a link,
  // a Step), so that the tab stays responsive however long the script.
  const sliceMs = 12;
  const caption = byId('caption');
  const playPause = byId('play-pause');
  const playStep = byId('play-step');
  const playRestart = byId('play-restart');
  const playSpeed = byId('play-speed');
  const playStatus = byId('play-status');
  const scriptFile = byId('script-file');
  playSpeed.value = String(page.choices.playSpeed);
  playSpeed.addEventListener('change', () => page.remember('playSpeed', Number(playSpeed.value)));

  // The script loaded last, to restart it, and how it plays: paced (each
  // tick one real 100 ms at the speed, a pass a displayed frame) or at once
  // in slices (a link).
  let script = null;
  let paused = true;
  let paced = true;
  let stepLine = 0;
  let nextTickAt = 0;

  page.playing = function () {
    return api.playActive() !== 0 && !paused;
  };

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
  page.showPlayer = showPlayer;

  function showPlay(text, problem) {
    page.showEmbedProblem(problem ? text : '');
    playStatus.textContent = text;
    playStatus.classList.toggle('problem', Boolean(problem));
  }
  page.showPlay = showPlay;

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
      page.module.HEAPU8.set(picture.data, pointer);
      page.withText(name, (text) => api.playAddReference(text, picture.width, picture.height));
    }, () => undefined)));
  }

  // The page's messages are sentences that name the thing first, as the
  // window's: "walk.tq20 stopped at line 5: ...", "The link stopped at ...".
  function subjectOf(loaded) {
    return loaded.subject || loaded.name;
  }
  function failureText(loaded, message) {
    const why = message.replace(/\.$/, '');
    const atLine = /^line (\d+): ([\s\S]*)$/.exec(why);
    return atLine ? subjectOf(loaded) + ' stopped at line ' + atLine[1] + ': ' + atLine[2] + '.'
      : subjectOf(loaded) + ': ' + why + '.';
  }

  // Loads a script and starts it; a script too long or otherwise refused
  // leaves the instrument as it is.
  function loadScript(loaded) {
    const ok = loaded.fragment !== undefined
      ? page.withText(loaded.fragment, (text) => api.playFragment(text))
      : page.withText(loaded.text, (text) => api.playLoad(text));
    if (!ok) {
      showPlay(failureText(loaded, readText(api.playMessage())), true);
      return Promise.resolve(false);
    }
    script = loaded;
    page.running = api.running() !== 0;
    paused = true;
    paced = loaded.paced;
    showPlay('Playing ' + loaded.name + '.', false);
    page.showControls();
    return giveReferences(loaded.findPicture).then(() => {
      paused = false;
      nextTickAt = 0;
      showPlayer();
      return true;
    });
  }
  page.loadScript = loadScript;

  function finishPlayback() {
    const status = api.playStatus();
    const message = readText(api.playMessage());
    page.running = api.running() !== 0;
    page.showPower();
    page.showControls();
    if (status !== 0) {
      showPlay(failureText(script, message), true);
      page.showStatus(failureText(script, message), true);
    } else {
      showPlay(subjectOf(script) + ' played to its end.', false);
    }
    paused = true;
    showPlayer();
  }

  // A control worked by hand is reported before it acts; the panel's rule
  // says whether it ends a playback (and a replay), and the module tells.
  // The words name the control as the page shows it.
  let handWords = '';
  page.hand = function (input, words) {
    handWords = words;
    api.report(page.inputs[input]);
  };
  page.module.onPlaybackEnded = function (how) {
    if (how !== 0) {
      finishPlayback();
      return;
    }
    paused = true;
    showPlay('Playback ended: ' + handWords + ' by hand.', false);
    showPlayer();
  };

  // Steps of the script for one displayed frame: paced, a pass a frame
  // (times the speed) and a tick every 100 ms / speed; unpaced, as many
  // as fit a slice of the frame's time.
  page.playSlice = function (now) {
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
        nextTickAt += page.timerIntervalMs / speed;
      }
      if (api.playStep()) page.appendLog(readText(api.sentence()));
      if (next === 0) {
        framePasses++;
        page.passes++;
      }
    }
    page.running = api.running() !== 0;
    page.showPower();
    // A playback that ended in the slice has been told (onPlaybackEnded).
    if (api.playActive() !== 0) showPlayer();
    // The sliders and boxes show what the script set, as the window's do,
    // once a displayed frame.
    if (api.playActive() !== 0) page.showControls();
  };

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
  page.noPicture = noPicture;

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
  page.fetchScript = function (path) {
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
  };
};
