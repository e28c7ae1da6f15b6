// The display: the module's frame painted on the canvas, and the frame as a
// PNG for Save LCD Image, Copy LCD and the browser tests.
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

  // The frame as a PNG, each display pixel a block of scale x scale in the
  // palette's colour.
  page.lcdPng = function (scale) {
    const source = module.HEAPU8.subarray(api.frameRgba(), api.frameRgba() + width * height * 4);
    const out = new ImageData(width * scale, height * scale);
    for (let y = 0; y < height * scale; y++) {
      const row = Math.floor(y / scale) * width;
      for (let x = 0; x < width * scale; x++) {
        const from = (row + Math.floor(x / scale)) * 4;
        out.data.set(source.subarray(from, from + 4), (y * width * scale + x) * 4);
      }
    }
    const picture = document.createElement('canvas');
    picture.width = width * scale;
    picture.height = height * scale;
    picture.getContext('2d').putImageData(out, 0, 0);
    return new Promise((resolve, reject) => picture.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error('the browser made no PNG'))), 'image/png'));
  };
};
