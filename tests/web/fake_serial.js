// A serial port for the page's browser tests, at the Web Serial API's
// boundary: installed before the page loads, it replaces navigator.serial
// with an object of the API's methods and streams. The test picks the port
// requestPort gives (fakeSerial.choose), feeds bytes in (feed), reports the
// port's errors (portError), unplugs it (unplug) and reads what the page
// wrote with the time of each write (writes). Not shipped with the page.
(function () {
  const listeners = [];
  const writes = [];
  const opens = [];
  const downloads = [];

  class FakePort {
    constructor(id, info) {
      this.id = id;
      this.info = info;
      this.options = null;
      this.readable = null;
      this.writable = null;
      this.controller = null;
      this.failOpen = '';
      this.failWrite = '';
      this.loopTo = '';
    }
    getInfo() { return Object.assign({}, this.info); }
    newReadable() {
      const port = this;
      this.readable = new ReadableStream({
        start(controller) { port.controller = controller; },
        cancel() { port.controller = null; },
      });
    }
    async open(options) {
      if (this.failOpen) throw new DOMException(this.failOpen, 'NetworkError');
      if (this.options) throw new DOMException('The port is already open.', 'InvalidStateError');
      if (!options || !Number.isInteger(options.baudRate) || options.baudRate <= 0) {
        throw new TypeError('baudRate is required');
      }
      this.options = Object.assign({}, options);
      opens.push({ port: this.id, options: this.options, t: performance.now() });
      this.newReadable();
      const port = this;
      this.writable = new WritableStream({
        write(chunk) {
          if (port.failWrite) throw new DOMException(port.failWrite, 'NetworkError');
          if (!(chunk instanceof Uint8Array)) throw new TypeError('not bytes');
          writes.push({ port: port.id, t: performance.now(), baud: port.options.baudRate, bytes: Array.from(chunk) });
          // A loopback cable to another port.
          const other = ports[port.loopTo];
          if (other && other.controller) other.controller.enqueue(chunk.slice());
        },
      });
    }
    async close() {
      if (!this.options) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if ((this.readable && this.readable.locked) || (this.writable && this.writable.locked)) {
        throw new TypeError('Cannot close a port with its streams locked.');
      }
      this.options = null;
      this.readable = null;
      this.writable = null;
      this.controller = null;
    }
    // As the browser reports an unplugged device: both streams fail, and
    // the disconnect event reaches navigator.serial's listeners.
    unplug() {
      const lost = new DOMException('The device has been lost.', 'NetworkError');
      if (this.controller) this.controller.error(lost);
      this.controller = null;
      this.options = null;
      this.readable = null;
      this.writable = null;
      for (const listener of listeners.slice()) listener({ type: 'disconnect', target: this });
    }
  }

  const ports = {
    a: new FakePort('a', { usbVendorId: 0x0403, usbProductId: 0x6001 }),
    b: new FakePort('b', { usbVendorId: 0x067b, usbProductId: 0x2303 }),
  };
  let chosen = 'a';

  Object.defineProperty(Navigator.prototype, 'serial', {
    configurable: true,
    get() {
      return serial;
    },
  });
  const serial = {
    async requestPort() {
      if (chosen === '') throw new DOMException('No port selected by the user.', 'NotFoundError');
      return ports[chosen];
    },
    async getPorts() { return Object.values(ports); },
    addEventListener(type, listener) { if (type === 'disconnect') listeners.push(listener); },
    removeEventListener(type, listener) {
      const i = listeners.indexOf(listener);
      if (i >= 0) listeners.splice(i, 1);
    },
  };

  // The page's downloads, read back by the tests.
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    downloads.push(blob);
    return createObjectURL.call(URL, blob);
  };

  window.fakeSerial = {
    ports: ports,
    writes: writes,
    opens: opens,
    downloads: downloads,
    choose(id) { chosen = id; },
    feed(id, bytes) {
      const port = ports[id];
      if (!port.controller) return false;
      port.controller.enqueue(new Uint8Array(bytes));
      return true;
    },
    // A framing or parity error: the readable stream ends with it and the
    // port gives a new one, as the API does.
    portError(id, name) {
      const port = ports[id];
      if (!port.controller) return false;
      port.controller.error(new DOMException('', name));
      port.newReadable();
      return true;
    },
    unplug(id) { ports[id].unplug(); },
    loop(from, to) { ports[from].loopTo = to; },
  };
})();
