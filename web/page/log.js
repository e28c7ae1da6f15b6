// The Communications log: the sentences as sent, the newest logLineLimit of
// them; the rows show them with or without symbols for the control
// characters.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).log = function (page) {
  const byId = page.byId;
  // The log keeps the newest sentences only, as many as the window's: one
  // arrives every pass while serial output is on.
  const logLineLimit = 10000;
  // The Unicode block "Control Pictures" holds a symbol for each C0 control
  // character at U+2400 plus its code: U+2402 STX, U+2403 ETX, U+240D CR.
  const controlPictures = 0x2400;
  const log = byId('log');
  const logPause = byId('log-pause');
  const logSymbols = byId('log-symbols');
  logSymbols.checked = page.choices.logSymbols;
  let sentences = [];
  let pendingLines = [];

  function shownLine(sentence) {
    if (!logSymbols.checked) return sentence.endsWith('\r') ? sentence.slice(0, -1) : sentence;
    return sentence.replace(/[\x00-\x1f]/g, (c) => String.fromCharCode(controlPictures + c.charCodeAt(0)));
  }

  page.appendLog = function (sentence) {
    if (logPause.checked) return;
    sentences.push(sentence);
    pendingLines.push(sentence);
    if (sentences.length > 2 * logLineLimit) sentences = sentences.slice(-logLineLimit);
    if (pendingLines.length > 2 * logLineLimit) pendingLines = pendingLines.slice(-logLineLimit);
  };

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
  page.flushLog = flushLog;

  function redrawLog() {
    sentences = sentences.slice(-logLineLimit);
    log.replaceChildren();
    pendingLines = sentences.slice();
    flushLog();
    log.scrollTop = log.scrollHeight;
  }

  page.logText = function () {
    return sentences.slice(-logLineLimit).map(shownLine).join('\n');
  };

  logSymbols.addEventListener('change', () => {
    page.remember('logSymbols', logSymbols.checked);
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
    page.download('tq20-log.txt', new Blob([lines.join('\n') + (lines.length ? '\n' : '')], { type: 'text/plain' }));
    page.showStatus('Log saved: ' + lines.length + ' lines.');
  });
};
