// The frame as an 8-bit palette PNG, the same bytes as the window's File >
// Save LCD Image (libpng over zlib, imagefiles/image_io.cpp). pako (page/pako.js,
// Debian's node-pako) deflates as zlib does at its default level, window and
// memory level; the chunks are laid out as libpng lays them:
//
//   bytes            chunk  body
//   0..7             -      signature 89 50 4E 47 0D 0A 1A 0A
//   8..32            IHDR   width, height (4 bytes each, big-endian), bit depth 8,
//                           colour type 3 (palette), compression 0, filter 0,
//                           interlace 0
//   33..812          PLTE   all 256 palette entries, red green blue
//   813..            IDAT   the zlib stream in pieces of 8192 bytes (libpng's
//                           buffer), the last one shorter
//   last 12          IEND   empty
//
// Each chunk is length (4 bytes), type, body, CRC-32 of type and body. Every
// image row is filter byte 0 (libpng filters no palette image) and the row's
// indices, each LCD pixel repeated scale times, each row scale times.
'use strict';

window.tq20Png = (function () {
  const idatBytes = 8192;

  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = (c & 1) ? (0xEDB88320 ^ (c >>> 1)) : (c >>> 1);
    crcTable[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  function chunk(type, body) {
    const out = new Uint8Array(12 + body.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, body.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(body, 8);
    view.setUint32(8 + body.length, crc32(out.subarray(4, 8 + body.length)));
    return out;
  }

  // indices: width x height palette indices, row by row; palette: 768 bytes.
  function palettePng(indices, width, height, scale, palette) {
    if (typeof pako !== 'object' || typeof pako.deflate !== 'function')
      throw new Error('the page\'s deflater (page/pako.js) did not load');
    const outWidth = width * scale;
    const stride = outWidth + 1;
    const raw = new Uint8Array(stride * height * scale);
    for (let y = 0; y < height; y++) {
      const first = y * scale * stride;
      for (let x = 0; x < width; x++) raw.fill(indices[y * width + x], first + 1 + x * scale, first + 1 + (x + 1) * scale);
      for (let copy = 1; copy < scale; copy++) raw.copyWithin(first + copy * stride, first, first + stride);
    }
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, outWidth);
    view.setUint32(4, height * scale);
    header.set([8, 3, 0, 0, 0], 8);
    const parts = [new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                   chunk('IHDR', header), chunk('PLTE', palette)];
    const stream = pako.deflate(raw);
    for (let at = 0; at < stream.length; at += idatBytes)
      parts.push(chunk('IDAT', stream.subarray(at, at + idatBytes)));
    parts.push(chunk('IEND', new Uint8Array(0)));
    return new Blob(parts, { type: 'image/png' });
  }

  return Object.freeze({ palettePng });
})();
