// Record Animation, the window's File > Record Animation: the module takes a
// picture of the LCD inside every tick, the timer's or a playing script's,
// and hands the whole file over at Stop, which downloads it. Off ends
// nothing, as in the window: the timer goes on, and so do the pictures. The
// scale is the one choice of the page's pictures, Save LCD Image's.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).animation = function (page) {
  const api = page.api;
  const byId = page.byId;
  const showStatus = page.showStatus;
  const lcdScale = page.lcdScale;
  const animationFile = page.readText(api.animationFileName());
  const recordAnimation = byId('record-animation');
  const stopAnimation = byId('stop-animation');
  const animationState = byId('animation-state');
  const animationDialog = byId('animation-dialog');
  const animationScale = byId('animation-scale');
  const animationSize = byId('animation-size');
  page.animationDialog = animationDialog;
  byId('animation-file').textContent = animationFile;
  for (let scale = api.animationMinScale(); scale <= api.animationMaxScale(); scale++) {
    animationScale.add(new Option(scale + 'x', String(scale)));
  }

  function animationSizeText(scale) {
    return page.width * scale + ' x ' + page.height * scale + ' pixels';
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
    showStatus(page.readText(api.animationMessage()), !started);
  }

  // The file is copied out of the module's memory, which a later call may
  // move, and released there at once; a failure offers nothing.
  function finishAnimation() {
    const pointer = api.animationStop();
    const message = page.readText(api.animationMessage());
    showAnimation();
    if (pointer === 0) {
      showStatus(message, true);
      return;
    }
    const bytes = page.module.HEAPU8.slice(pointer, pointer + api.animationSize());
    api.animationRelease();
    page.download(animationFile, new Blob([bytes], { type: 'image/gif' }));
    showStatus(message);
  }

  // A tick whose picture failed has ended the recording and kept nothing.
  page.checkAnimation = function () {
    if (api.animationFailed() === 0) return;
    showAnimation();
    showStatus(page.readText(api.animationMessage()), true);
  };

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
      page.remember('lcdScale', scale);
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
};
