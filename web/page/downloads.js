// What the page hands the user as files, where the window writes them: the
// LCD as a picture (or on the clipboard) and the session as a script. The
// log's file is the log's (log.js), the animation's the animation's.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).downloads = function (page) {
  const api = page.api;
  const byId = page.byId;
  const showStatus = page.showStatus;

  page.download = function (name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    window.setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  };

  const lcdScale = byId('lcd-scale');
  page.lcdScale = lcdScale;
  lcdScale.value = String(page.choices.lcdScale);
  lcdScale.addEventListener('change', () => page.remember('lcdScale', Number(lcdScale.value)));
  byId('save-lcd').addEventListener('click', () => {
    const scale = Number(lcdScale.value);
    page.lcdPng(scale).then((blob) => {
      page.download('tq20-lcd.png', blob);
      showStatus('LCD image saved at ' + scale + 'x.');
    }, (error) => showStatus('Could not save the LCD image: ' + error.message + '.', true));
  });
  byId('copy-lcd').addEventListener('click', () => {
    const scale = Number(lcdScale.value);
    if (!navigator.clipboard || typeof ClipboardItem !== 'function') {
      showStatus('This browser gives the page no clipboard for pictures here; use Save LCD Image.', true);
      return;
    }
    navigator.clipboard.write([new ClipboardItem({ 'image/png': page.lcdPng(scale) })]).then(
      () => showStatus('LCD copied at ' + scale + 'x.'),
      (error) => showStatus('Could not copy the LCD: ' + error.message + '.', true));
  });

  // Every input since the page opened, as a tq20-run script.
  byId('save-session').addEventListener('click', () => {
    page.download('tq20-session.tq20', new Blob([page.readText(api.sessionScript())], { type: 'text/plain' }));
    showStatus('Session script saved.');
  });
};
