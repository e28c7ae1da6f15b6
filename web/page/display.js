// The display: the module's frame painted on the canvas, and the frame as a
// palette PNG for Save LCD Image, Copy LCD and the browser tests.
'use strict';

(window.tq20Parts = window.tq20Parts || {}).display = function (page) {
  const api = page.api;
  const module = page.module;
  const canvas = page.byId('lcd');
  const context = canvas.getContext('2d', { alpha: false });
  const width = api.frameWidth();
  const height = api.frameHeight();
  page.width = width;
  page.height = height;
  let image = null;

  // The image lies on the module's memory; a grown memory is a new buffer,
  // and the image is made again over it.
  page.present = function () {
    const pointer = api.frameRgba();
    if (image === null || image.data.buffer !== module.HEAPU8.buffer) {
      const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, pointer, width * height * 4);
      image = new ImageData(pixels, width, height);
    }
    context.putImageData(image, 0, 0);
  };
  page.present();

  // The frame as the window's Save LCD Image writes it: a palette PNG, each
  // display pixel a block of scale x scale (png.js).
  const palette = module.HEAPU8.slice(api.paletteRgb(), api.paletteRgb() + 256 * 3);
  page.lcdPng = function (scale) {
    try {
      const indices = module.HEAPU8.subarray(api.frameIndices(), api.frameIndices() + width * height);
      return Promise.resolve(window.tq20Png.palettePng(indices, width, height, scale, palette));
    } catch (error) {
      return Promise.reject(error);
    }
  };
};
