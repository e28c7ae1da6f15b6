"""Save LCD Image on the page: its download is the window's palette PNG of
the same frame, byte for byte, at every scale tried.

Run by ctest (tests/web/CMakeLists.txt); by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run \
  TQ20_LCD_PNG=build/bin/lcd_png_reference /usr/bin/python3 tests/web/test_page_lcd_image.py
"""

import base64
import os
import pathlib
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webtest  # noqa: E402

from selenium.webdriver.common.keys import Keys  # noqa: E402

SETTLE = [f'frame {webtest.PASSES_PER_STEP}']


def chunk_at(data, offset):
    """The chunk of a PNG that holds the byte at offset, and where it starts."""
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        if offset < pos + 12 + length:
            return kind.decode(errors='replace'), pos
        pos += 12 + length
    return 'past the end', pos


class LcdImageTest(webtest.BrowserCase):
    scratch_prefix = 'tq20-web-lcd-image-'

    def setUp(self):
        self.driver.get(self.server.url + 'favicon.png')
        self.driver.execute_script('window.localStorage.clear()')

    def window_png(self, indices, scale):
        """What the window's Save LCD Image writes for this frame."""
        folder = pathlib.Path(self.tmp)
        raw = folder / 'frame.raw'
        out = folder / f'window-{scale}.png'
        raw.write_bytes(indices)
        subprocess.run([webtest.setting('TQ20_LCD_PNG'), str(raw), str(scale), str(out)],
                       check=True, timeout=60)
        return out.read_bytes()

    def assert_same_bytes(self, expected, actual, scale):
        if expected == actual:
            return
        offset = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
                      min(len(expected), len(actual)))
        kind, start = chunk_at(expected, offset)
        self.fail(f'scale {scale}: the page wrote {len(actual)} bytes, the window {len(expected)}; '
                  f'the first difference is at byte {offset}, in the window\'s {kind} chunk at {start}')

    def test_save_lcd_image_is_the_windows_palette_png(self):
        page = webtest.Page(self.driver, self.server.url)
        self.driver.execute_script(webtest.CATCH_DOWNLOADS)
        page.click('power-on')
        page.settle()
        page.press(Keys.F2)
        page.settle()
        script = ['on'] + SETTLE + ['key F2'] + SETTLE
        expected = webtest.run_script(script)
        self.assertEqual(bytes(page.frame_indices()), expected.indices)
        # 8 also spreads the stream over several IDAT chunks.
        for count, scale in enumerate([1, 2, 8], start=1):
            self.driver.execute_script(
                "const scale = document.getElementById('lcd-scale');"
                'scale.value = String(arguments[0]);'
                "scale.dispatchEvent(new Event('change'));", scale)
            page.click('save-lcd')
            page.wait_for(lambda: self.driver.execute_script('return window.testDownloads.length') == count,
                          f'the download at {scale}x')
            name, kind, encoded = self.driver.execute_async_script(webtest.READ_DOWNLOAD)
            self.assertEqual((name, kind), ('tq20-lcd.png', 'image/png'))
            actual = base64.b64decode(encoded)
            self.assert_same_bytes(self.window_png(expected.indices, scale), actual, scale)
            # The download serves as a reference for the runner's compare.
            saved = pathlib.Path(self.tmp) / f'page-{scale}.png'
            saved.write_bytes(actual)
            webtest.run_script(script + [f'compare {saved}'])
        page.click('power-off')


if __name__ == '__main__':
    unittest.main(verbosity=2)
