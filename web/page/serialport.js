// The browser's serial ports (the Web Serial API) for Serial Port... and the
// Link Monitor: whether the page may use them, opening one at a baud rate
// and framing, and what the browser's errors mean to a user. A port chosen
// for both (a loopback adapter) is opened once and shared.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).serialPort = function (page) {
  // Why the page cannot reach a port here, '' when it can. Browsers hide the
  // API from pages that are not in a secure context, so that comes first.
  function unavailable() {
    if (!window.isSecureContext) {
      return 'Serial ports need a secure page: open it over https or from localhost ' +
        '(python3 -m http.server), or use tq20-sim.';
    }
    if (!('serial' in navigator) || typeof navigator.serial.requestPort !== 'function') {
      return 'This browser has no serial ports for pages (Web Serial): use Chrome, Edge or another ' +
        'Chromium-based browser, or tq20-sim.';
    }
    return '';
  }
  page.serialUnavailable = unavailable();

  // The framing as the window names it, 8N1, as the API's options.
  page.serialOptions = function (baud, framing) {
    return {
      baudRate: baud,
      dataBits: Number(framing[0]),
      parity: { N: 'none', E: 'even', O: 'odd' }[framing[1]],
      stopBits: Number(framing[2]),
      flowControl: 'none',
    };
  };

  // A name for the status lines: the browser tells a USB adapter's vendor
  // and product, nothing of its path.
  page.serialPortName = function (port) {
    const info = typeof port.getInfo === 'function' ? port.getInfo() : {};
    const hex = (n) => n.toString(16).padStart(4, '0');
    if (Number.isInteger(info.usbVendorId) && Number.isInteger(info.usbProductId)) {
      return 'USB ' + hex(info.usbVendorId) + ':' + hex(info.usbProductId);
    }
    return 'serial port';
  };

  // What a failed requestPort or open means.
  page.serialReason = function (error) {
    const name = error && error.name;
    if (name === 'NotFoundError') return 'no port was chosen';
    if (name === 'SecurityError') return 'the browser does not allow serial ports here';
    if (name === 'InvalidStateError') return 'it is already open';
    if (name === 'NetworkError') return 'it cannot be opened (in use by another program, or unplugged)';
    return (error && error.message) || String(error);
  };

  // Ports open now: port -> { options, users }.
  const open = new Map();

  // Opens port with these options, or shares it when the other control has
  // it open already (then at that one's settings, which it returns).
  page.acquirePort = async function (port, options) {
    const held = open.get(port);
    if (held) {
      held.users++;
      return held.options;
    }
    await port.open(options);
    open.set(port, { options: options, users: 1 });
    return options;
  };

  page.portShared = (port) => (open.get(port) || { users: 0 }).users > 1;

  // Closes the port when its last user lets go; never fails, for a port
  // that went away has nothing left to close.
  page.releasePort = async function (port) {
    const held = open.get(port);
    if (!held) return;
    if (--held.users > 0) return;
    open.delete(port);
    try {
      await port.close();
    } catch (error) {
      // Unplugged, or its streams already broken: it is closed either way.
    }
  };

  // Both controls' framing lists, as the window's.
  for (const select of document.querySelectorAll('select.framings')) {
    for (const framing of page.serialFramings) select.add(new Option(framing, framing));
  }
};
