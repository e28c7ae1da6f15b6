// Serial Port...: the instrument's sentences on a serial port of this
// computer, as the window's Serial Port does. The module decides what goes
// out and when (the newest sentence at the sentence rate, while SERIAL OUT
// and the instrument are on); the page asks it at every displayed frame and
// writes what it gives. Unplugging, a write error or a port that will not
// open closes the port with the reason; the instrument and the log go on.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).serial = function (page) {
  const api = page.api;
  const byId = page.byId;
  const module = page.module;
  const button = byId('serial-port');
  const closeButton = byId('serial-close');
  const status = byId('serial-status');
  const dialog = byId('serial-dialog');
  const baudSelect = byId('serial-baud');
  const framingSelect = byId('serial-framing');
  const rateField = byId('serial-rate');

  baudSelect.add(new Option("The protocol's", '0'));
  for (const baud of page.serialBauds) baudSelect.add(new Option(String(baud), String(baud)));
  baudSelect.value = String(page.choices.serialBaud);
  framingSelect.value = page.choices.serialFraming;
  rateField.min = String(api.portRateMin());
  rateField.max = String(api.portRateMax());
  rateField.value = String(page.choices.serialRate);

  if (page.serialUnavailable !== '') {
    button.disabled = true;
    status.textContent = page.serialUnavailable;
    status.classList.add('problem');
    button.title = page.serialUnavailable;
    return;
  }

  // The port being written, with what it was opened at.
  let port = null;
  let writer = null;
  let followsProtocol = false;
  let baud = 0;
  let framing = '8N1';
  let name = '';
  let writing = false;
  let reopening = false;
  let shownSent = -1;

  function show(text, problem) {
    status.textContent = text;
    status.classList.toggle('problem', Boolean(problem));
  }
  function showOpen() {
    const sent = api.portSent();
    shownSent = sent;
    show(name + '  ' + baud + ' baud' + (followsProtocol ? " (the protocol's)" : '') + '  ' + framing + '  ' +
         api.portRate() + '/s  sent ' + sent + (page.portShared(port) ? '  (shared with the Link Monitor)' : ''));
  }
  function showButtons() {
    button.disabled = port !== null;
    closeButton.disabled = port === null;
  }

  // Ends the sending; why, when the port closed on its own.
  async function closePort(why) {
    if (port === null) return;
    const closing = port;
    const closingWriter = writer;
    port = null;
    writer = null;
    api.portClose();
    const sent = api.portSent();
    showButtons();
    if (closingWriter) {
      try {
        closingWriter.releaseLock();
      } catch (error) {
        // A write still pending holds the lock: the port's close ends it.
      }
    }
    await page.releasePort(closing);
    if (why) {
      show(name + ' closed: ' + why + '. Sent ' + sent + '.', true);
      page.showStatus('Serial port ' + name + ' closed: ' + why + '.', true);
    } else {
      show(name + ' closed. Sent ' + sent + '.');
    }
  }

  async function openPort(chosen) {
    const choiceBaud = Number(baudSelect.value);
    followsProtocol = choiceBaud === 0;
    baud = followsProtocol ? api.portProtocolBaud() : choiceBaud;
    framing = framingSelect.value;
    name = page.serialPortName(chosen);
    try {
      const used = await page.acquirePort(chosen, page.serialOptions(baud, framing));
      baud = used.baudRate;
    } catch (error) {
      show('Cannot open ' + name + ': ' + page.serialReason(error) + '.', true);
      return;
    }
    if (!chosen.writable) {
      await page.releasePort(chosen);
      show('Cannot write to ' + name + '.', true);
      return;
    }
    port = chosen;
    writer = chosen.writable.getWriter();
    api.portOpen(Number(rateField.value), performance.now());
    showButtons();
    showOpen();
  }

  // The protocol changed in the instrument's menus: a port that follows it
  // is opened again at its rate, between two sentences; the API sets the
  // baud rate only when it opens.
  async function followProtocol(wanted) {
    reopening = true;
    const current = port;
    writer.releaseLock();
    writer = null;
    await page.releasePort(current);
    try {
      await page.acquirePort(current, page.serialOptions(wanted, framing));
    } catch (error) {
      reopening = false;
      if (port !== current) return;
      port = null;
      api.portClose();
      showButtons();
      show(name + ' closed: cannot set ' + wanted + ' baud (' + page.serialReason(error) + ').', true);
      return;
    }
    reopening = false;
    // Closed meanwhile by hand or by an unplugging.
    if (port !== current) {
      await page.releasePort(current);
      return;
    }
    baud = wanted;
    writer = current.writable.getWriter();
    showOpen();
  }

  function write(bytes) {
    writing = true;
    const current = port;
    writer.write(bytes).then(() => {
      writing = false;
      if (port !== current) return;
      api.portWritten();
    }, (error) => {
      writing = false;
      if (port === current) closePort('write error (' + page.serialReason(error) + ')');
    });
  }

  // After the frame's passes (this part's frame callback follows the
  // loop's, which was asked for first).
  function frame() {
    if (port !== null && !reopening) {
      if (followsProtocol && !writing && !page.portShared(port) && api.portProtocolBaud() !== baud) {
        followProtocol(api.portProtocolBaud());
      } else {
        const pointer = api.portDue(performance.now());
        // A sentence due while the last is still being written is skipped,
        // as the window skips it: the port is slower than the rate.
        if (pointer !== 0 && !writing) {
          const bytes = module.HEAPU8.slice(pointer, pointer + api.portSize());
          const delay = api.portDelayMs();
          if (delay > 0) {
            // The delay fault: the sentence goes late, the port held meanwhile.
            writing = true;
            const current = port;
            window.setTimeout(() => {
              writing = false;
              if (port === current && writer) write(bytes);
            }, delay);
          } else {
            write(bytes);
          }
        }
        if (api.portSent() !== shownSent) showOpen();
      }
    }
    window.requestAnimationFrame(frame);
  }
  window.requestAnimationFrame(frame);

  navigator.serial.addEventListener('disconnect', (event) => {
    if (port !== null && event.target === port) closePort('the device was unplugged');
  });

  button.addEventListener('click', () => dialog.showModal());
  byId('serial-choose').addEventListener('click', () => {
    dialog.close();
    const rate = Math.round(Number(rateField.value));
    if (!(rate >= api.portRateMin() && rate <= api.portRateMax())) {
      show('The sentence rate is 1 to 10 a second.', true);
      return;
    }
    page.remember('serialBaud', Number(baudSelect.value));
    page.remember('serialFraming', framingSelect.value);
    page.remember('serialRate', rate);
    // requestPort must run in the click's own turn, or the browser refuses.
    navigator.serial.requestPort().then(openPort, (error) => {
      show('No serial port: ' + page.serialReason(error) + '.', error.name !== 'NotFoundError');
    });
  });
  closeButton.addEventListener('click', () => closePort(''));
};
