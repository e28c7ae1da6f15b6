// The Link Monitor: what a receiver gets on a serial port of this computer,
// decoded by the module's link decoder and shown as the window's monitor
// shows it (a record a line, errors marked, the summary and the checks
// below); Save Records downloads the records as tq20-link --json prints
// them. The page only reads the port and hands the bytes over.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).monitor = function (page) {
  const api = page.api;
  const byId = page.byId;
  const module = page.module;
  // As often as the window's monitor redraws.
  const refreshMs = 100;
  const lineLimit = 10000;
  const baudSelect = byId('monitor-baud');
  const framingSelect = byId('monitor-framing');
  const protocolSelect = byId('monitor-protocol');
  const openButton = byId('monitor-open');
  const closeButton = byId('monitor-close');
  const saveButton = byId('monitor-save');
  const log = byId('monitor-log');
  const status = byId('monitor-status');

  for (const baud of page.serialBauds) baudSelect.add(new Option(String(baud), String(baud)));
  for (let i = 0; i < api.monitorProtocolCount(); i++) {
    const text = page.readText(api.monitorProtocolName(i));
    protocolSelect.add(new Option(text === '' ? 'Any (found from the sentences)' : text, String(i)));
  }
  baudSelect.value = String(page.choices.monitorBaud);
  framingSelect.value = page.choices.monitorFraming;
  protocolSelect.value = String(page.choices.monitorProtocol);
  baudSelect.addEventListener('change', () => page.remember('monitorBaud', Number(baudSelect.value)));
  framingSelect.addEventListener('change', () => page.remember('monitorFraming', framingSelect.value));
  protocolSelect.addEventListener('change', () => page.remember('monitorProtocol', Number(protocolSelect.value)));

  if (page.serialUnavailable !== '') {
    for (const control of [openButton, closeButton, saveButton, baudSelect, framingSelect, protocolSelect]) {
      control.disabled = true;
    }
    openButton.title = page.serialUnavailable;
    status.textContent = page.serialUnavailable;
    status.classList.add('problem');
    return;
  }

  let port = null;
  let reader = null;
  let openedAt = 0;
  let refreshTimer = 0;

  function showButtons() {
    openButton.disabled = port !== null;
    closeButton.disabled = port === null;
  }

  // The records since the last refresh, a line each, errors in red and
  // garbage grey, as in the window's monitor.
  function refresh() {
    const text = page.readText(api.monitorLines());
    if (text !== '') {
      const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 2;
      const batch = document.createDocumentFragment();
      const lines = text.split('\n');
      lines.pop();
      for (const line of lines.slice(-lineLimit)) {
        const row = document.createElement('div');
        if (line[0] === 'e') row.className = 'error';
        else if (line[0] === 'g') row.className = 'garbage';
        row.textContent = line.slice(1);
        batch.append(row);
      }
      log.append(batch);
      for (let excess = log.childElementCount - lineLimit; excess > 0; excess--) log.firstElementChild.remove();
      if (atEnd) log.scrollTop = log.scrollHeight;
    }
    const summary = page.readText(api.monitorStatus());
    if (status.textContent !== summary) status.textContent = summary;
  }

  function feed(bytes) {
    const pointer = api.monitorBuffer(bytes.length);
    if (pointer === 0) return;
    module.HEAPU8.set(bytes, pointer);
    api.monitorFeed(bytes.length, performance.now() - openedAt);
  }

  // Reads until the port ends. A framing or parity error ends the stream
  // the browser gives, and it gives another one; anything else ends the
  // port.
  async function readLoop(current) {
    while (port === current && current.readable) {
      reader = current.readable.getReader();
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          if (port === current && value && value.length > 0) feed(value);
        }
      } catch (error) {
        if (port !== current) return;
        if (error.name === 'FramingError' || error.name === 'ParityError') {
          api.monitorPortError(error.name === 'ParityError' ? 1 : 0, performance.now() - openedAt);
        } else if (error.name !== 'BreakError' && error.name !== 'BufferOverrunError') {
          ended('hung up: ' + (error.name === 'NetworkError' ? 'the device was unplugged'
                                                              : page.serialReason(error)));
          return;
        }
      } finally {
        if (reader) reader.releaseLock();
        reader = null;
      }
    }
    if (port === current) ended('hung up: the device was unplugged or its other end closed');
  }

  async function stop(current) {
    window.clearInterval(refreshTimer);
    const reading = reader;
    if (reading) {
      try {
        await reading.cancel();
        reading.releaseLock();
      } catch (error) {
        // Gone already.
      }
    }
    await page.releasePort(current);
    refresh();
    showButtons();
  }

  function ended(why) {
    if (port === null) return;
    const current = port;
    port = null;
    page.withText(why, (text) => api.monitorEnded(text));
    stop(current);
  }

  async function openPort(chosen) {
    const baud = Number(baudSelect.value);
    const name = page.serialPortName(chosen);
    let used;
    try {
      used = await page.acquirePort(chosen, page.serialOptions(baud, framingSelect.value));
    } catch (error) {
      status.textContent = 'Cannot open ' + name + ': ' + page.serialReason(error) + '.';
      return;
    }
    if (!chosen.readable) {
      await page.releasePort(chosen);
      status.textContent = 'Cannot read ' + name + '.';
      return;
    }
    const shown = name + (used.baudRate !== baud ? ' (shared, at ' + used.baudRate + ' baud)' : '');
    page.withText(shown, (text) => api.monitorOpen(Number(protocolSelect.value), used.baudRate, text));
    log.replaceChildren();
    port = chosen;
    openedAt = performance.now();
    refreshTimer = window.setInterval(refresh, refreshMs);
    showButtons();
    refresh();
    readLoop(chosen);
  }

  openButton.addEventListener('click', () => {
    // requestPort must run in the click's own turn, or the browser refuses.
    navigator.serial.requestPort().then(openPort, (error) => {
      status.textContent = 'No port: ' + page.serialReason(error) + '.';
    });
  });
  closeButton.addEventListener('click', () => {
    if (port === null) return;
    const current = port;
    port = null;
    api.monitorClose();
    stop(current);
  });
  navigator.serial.addEventListener('disconnect', (event) => {
    if (port !== null && event.target === port) ended('hung up: the device was unplugged');
  });
  saveButton.addEventListener('click', () => {
    refresh();
    const pointer = api.monitorJson();
    const bytes = module.HEAPU8.slice(pointer, pointer + api.monitorJsonSize());
    page.download('tq20-link.jsonl', new Blob([bytes], { type: 'application/jsonl' }));
    const dropped = api.monitorJsonDropped();
    page.showStatus('Records saved: ' + api.monitorRecords() + (dropped > 0 ? ' (the oldest ' + dropped +
                    ' left out)' : '') + '.');
  });

  page.monitorRefresh = refresh;
};
