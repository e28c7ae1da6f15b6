#!/usr/bin/env python3
"""Codes the instrument's icons from their pixel-art sources into text/icons.cpp.

Usage, from the repository root:

    python3 tools/icons/rle_encode.py

Reads tools/icons/<name>.txt for each icon below and writes text/icons.cpp.
The output depends only on the pixel art, so rerunning it on unchanged
sources gives a byte-identical file.

Pixel art: lines starting with '#' are comments; the other lines are the rows,
top row first, one character per pixel (see KEY and README.md).

Coding, per row: a stretch of 3 or more equal pixels becomes a run (code
128 + length, then the colour); everything else is gathered into literals of
at most 17 pixels (code = count, then the colours). Codes never span rows, so
each row's codes end exactly at its last column.
"""

import argparse
import os
import sys

# Character -> colour index on the instrument's palette.
KEY = {
    '.': 0,   # black, unlit
    'd': 7,   # dark grey
    'l': 8,   # light grey
    'R': 9,   # red
    'G': 10,  # green
    'Y': 11,  # yellow
    'M': 13,  # magenta
    'W': 15,  # white
}

# Symbol in C++ and source file name, in output order.
ICONS = [
    ('iconExclamation', 'exclamation'),
    ('iconQuestion', 'question'),
    ('iconAltitude', 'altitude'),
    ('iconVsi', 'vsi'),
    ('iconMisc', 'misc'),
]

WIDTH = 50
HEIGHT = 50
MIN_RUN = 3
MAX_RUN = 127
MAX_LITERAL = 17


def read_art(path):
    rows = []
    with open(path, encoding='ascii') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if line.startswith('#'):
                continue
            if len(line) != WIDTH:
                sys.exit(f'{path}:{number}: row has {len(line)} pixels, expected {WIDTH}')
            try:
                rows.append([KEY[ch] for ch in line])
            except KeyError as e:
                sys.exit(f'{path}:{number}: unknown pixel character {e}')
    if len(rows) != HEIGHT:
        sys.exit(f'{path}: {len(rows)} rows, expected {HEIGHT}')
    return rows


def encode_row(pixels):
    codes = []
    literal = []

    def flush():
        if literal:
            codes.append([len(literal)] + literal)
            literal.clear()

    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and pixels[i + run] == pixels[i] and run < MAX_RUN:
            run += 1
        if run >= MIN_RUN:
            flush()
            codes.append([0x80 + run, pixels[i]])
            i += run
        else:
            literal.append(pixels[i])
            if len(literal) == MAX_LITERAL:
                flush()
            i += 1
    flush()
    return codes


def encode_image(rows):
    header = [WIDTH & 0xFF, WIDTH >> 8, HEIGHT & 0xFF, HEIGHT >> 8]
    return header, [encode_row(row) for row in rows]


def hex_bytes(values):
    return ', '.join(f'0x{v:02X}' for v in values)


def render(images):
    out = [
        '// The instrument\'s five 50 x 50 icons, run-length coded for drawRleImage.',
        '//',
        '// Generated from the pixel art in tools/icons/*.txt; do not edit by hand.',
        '// Regenerate from the repository root with:',
        '//',
        '//     python3 tools/icons/rle_encode.py',
        '',
        '#include "text/rle.h"',
        '',
        'namespace {',
        '',
    ]
    for symbol, name, header, rows in images:
        size = len(header) + sum(len(code) for row in rows for code in row)
        out.append(f'// tools/icons/{name}.txt: {size} bytes.')
        out.append(f'const uint8_t {symbol}Bytes[] = {{')
        out.append(f'    {hex_bytes(header)}, // width {WIDTH}, height {HEIGHT}')
        for number, row in enumerate(rows):
            flat = [b for code in row for b in code]
            out.append(f'    {hex_bytes(flat)}, // row {number}')
        out.append('};')
        out.append('')
    out.append('} // namespace')
    out.append('')
    for symbol, _, _, _ in images:
        out.append(f'const RleImage {symbol} = {{{symbol}Bytes, sizeof {symbol}Bytes}};')
    out.append('')
    return '\n'.join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--output', default=os.path.join(root, 'text', 'icons.cpp'),
                        help='file to write (default: text/icons.cpp)')
    args = parser.parse_args()

    images = []
    for symbol, name in ICONS:
        header, rows = encode_image(read_art(os.path.join(here, name + '.txt')))
        images.append((symbol, name, header, rows))

    text = render(images)
    with open(args.output, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)


if __name__ == '__main__':
    main()
