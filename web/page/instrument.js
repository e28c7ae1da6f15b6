// The instrument core as the module gives it: its functions by name, and
// text passed both ways through the module's memory.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).instrument = function (page) {
  const module = page.module;
  const api = {};
  for (const name of Object.keys(module)) {
    if (!name.startsWith('_tq20_')) continue;
    // _tq20_power_on becomes powerOn.
    api[name.slice(6).replace(/_([a-z])/g, (m, c) => c.toUpperCase())] = module[name];
  }
  api.reset();
  page.api = api;
  // The inputs the page reports by hand, by the names of the panel's table.
  const inputs = {};
  for (let i = 0; i < api.inputCount(); ++i) inputs[readText(api.inputName(i))] = i;
  page.inputs = inputs;
  page.running = false;
  page.passes = 0;

  // Bytes up to the terminating NUL, one character each: sentences keep
  // their control characters, messages are plain ASCII.
  function readText(pointer) {
    const heap = module.HEAPU8;
    let end = pointer;
    while (heap[end] !== 0) end++;
    let text = '';
    for (let i = pointer; i < end; i++) text += String.fromCharCode(heap[i]);
    return text;
  }
  page.readText = readText;

  // Text handed to the module in memory of its own, released after the call.
  page.withText = function (text, call) {
    const bytes = new TextEncoder().encode(text);
    const pointer = module._malloc(bytes.length + 1);
    module.HEAPU8.set(bytes, pointer);
    module.HEAPU8[pointer + bytes.length] = 0;
    try {
      return call(pointer);
    } finally {
      module._free(pointer);
    }
  };
};
