"""The web page in headless Chromium against tq20-run.

The page runs its own loop, one pass per displayed frame, so the tests do not
count passes: after every input they wait for a few passes, by when the
screen has taken the key and drawn what it opened, and compare with tq20-run
given the same inputs with three passes after each. No screen depends on the
100 ms timer, so the frame is the same however many passes and ticks ran.

Run by ctest (tests/web/CMakeLists.txt); by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run /usr/bin/python3 tests/web/test_page.py
"""

import os
import pathlib
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webtest  # noqa: E402

from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

# The module and its JavaScript: the WebAssembly is inlined in tq20.js, and
# a separate .wasm would count too.
BUNDLE_LIMIT_BYTES = 1_000_000

# The Communications log keeps this many of the newest sentences.
LOG_LINE_LIMIT = 10000

SETTLE = [f'frame {webtest.PASSES_PER_STEP}']


def click(element_id):
    return lambda page: page.click(element_id)


def press(key):
    return lambda page: page.press(key)


def typed(element_id, text):
    return lambda page: page.type_value(element_id, text)


# SERIAL OUT on: main menu, ALTITUDE SETUP, up from the first row to the last
# (SERIAL OUT), edit, on, done, and back out to the main screen.
SERIAL_ON = [
    ('push: main menu', click('key-push'), ['key PUSH'] + SETTLE),
    ('push: ALTITUDE SETUP', click('key-push'), ['key PUSH'] + SETTLE),
    ('anticlockwise: last row', click('key-anticlockwise'), ['key DOWN'] + SETTLE),
    ('push: edit SERIAL OUT', click('key-push'), ['key PUSH'] + SETTLE),
    ('clockwise: on', click('key-clockwise'), ['key UP'] + SETTLE),
    ('push: done', click('key-push'), ['key PUSH'] + SETTLE),
    ('F1: back to the menu', click('key-f1'), ['key F1'] + SETTLE),
    ('F1: main screen', click('key-f1'), ['key F1'] + SETTLE),
]

# A walk through the controls and keys of the page, each step with the lines
# that give tq20-run the same input. The frame is compared after every step.
WALK = [
    ('altitude typed', typed('altitude-value', '1295'), ['alt 1295']),
    ('vertical speed typed', typed('vsi-value', '800'), ['vsi 800']),
    ('On', click('power-on'), ['on'] + SETTLE),
    ('F2 cap: altitude bug', click('key-f2'), ['key F2'] + SETTLE),
    ('Enter key: back', press(Keys.ENTER), ['key PUSH'] + SETTLE),
    ('F2 key: altitude bug', press(Keys.F2), ['key F2'] + SETTLE),
    ('Up key: bug up', press(Keys.ARROW_UP), ['key UP'] + SETTLE),
    ('"-" key: bug down', press('-'), ['key DOWN'] + SETTLE),
    ('"+" button: bug up', click('key-clockwise'), ['key UP'] + SETTLE),
    ('push: back', click('key-push'), ['key PUSH'] + SETTLE),
    ('push: main menu', click('key-push'), ['key PUSH'] + SETTLE),
    ('Right key: VSI SETUP entry', press(Keys.ARROW_RIGHT), ['key UP'] + SETTLE),
    ('Left key: ALTITUDE SETUP entry', press(Keys.ARROW_LEFT), ['key DOWN'] + SETTLE),
    ('F1 key: main screen', press(Keys.F1), ['key F1'] + SETTLE),
    ('sensor box unchecked', click('sensor-box'), ['sensor off'] + SETTLE),
    ('sensor box checked', click('sensor-box'), ['sensor on'] + SETTLE),
    ('altitude typed while on', typed('altitude-value', '33162'), ['alt 33162'] + SETTLE),
    ('vertical speed typed negative', typed('vsi-value', '-2500'), ['vsi -2500'] + SETTLE),
] + SERIAL_ON + [
    # The sentence now carries the pressure altitude of the slider.
    ('sensor model on', click('sensor-model'), ['sensor-model on'] + SETTLE),
]

# Three fixes of a log of our own, 10 s apart, climbing 60 m; at 60 x the
# replay ends within a few ticks and its last values stay.
FLIGHT_LOG = ''.join(
    ['AXXXWEB test flight\r\n', 'HFDTEDATE:010725,01\r\n'] +
    [f'B{time}5200000N01000000EA{pressure:05d}{gnss:05d}\r\n'
     for time, pressure, gnss in [('120000', 1000, 1050), ('120010', 1030, 1080),
                                  ('120020', 1060, 1110)]])


class PageTest(webtest.BrowserCase):
    """One browser and one static server for every case."""

    scratch_prefix = 'tq20-web-test-'

    def open_page(self, url=None):
        return webtest.Page(self.driver, url or self.server.url)

    def assert_frame(self, page, script, what):
        """The canvas shows, pixel for pixel, tq20-run's frame of the script."""
        expected = webtest.run_script(script)
        indices = page.frame_indices()
        rgb = page.canvas_rgb()
        if indices == expected.indices and rgb == expected.rgb:
            return expected
        name = ''.join(c if c.isalnum() else '_' for c in what).strip('_')
        actual_path = os.path.join(self.artifacts, f'web_{name}_actual.png')
        expected_path = os.path.join(self.artifacts, f'web_{name}_expected.png')
        webtest.write_png(actual_path, webtest.LCD_WIDTH, webtest.LCD_HEIGHT, rgb)
        webtest.write_png(expected_path, webtest.LCD_WIDTH, webtest.LCD_HEIGHT, expected.rgb)
        difference = webtest.first_difference(expected.rgb, rgb, webtest.LCD_WIDTH)
        index_note = ('colour indices equal' if indices == expected.indices
                      else 'colour indices differ too')
        self.fail(f'{what}: first differing pixel (x, y, tq20-run, page) {difference}, '
                  f'{index_note}; pictures in {actual_path} and {expected_path}')

    def walk(self, page, steps, script):
        for what, action, lines in steps:
            action(page)
            script += lines
            if any(line.startswith('frame') for line in lines):
                page.settle()
            self.assert_frame(page, script, what)
        return script

    def test_frames_and_sentence_equal_the_runners(self):
        page = self.open_page()
        self.assertFalse(page.running())
        # Before On the panel shows the program-start frame.
        script = self.walk(page, WALK, [])
        self.assertTrue(page.running())

        expected = webtest.run_script(script)
        shown = page.log_lines()
        self.assertTrue(shown, 'the Communications log is empty with SERIAL OUT on')
        self.assertEqual(shown[-1], expected.sentences[-1].rstrip('\r'))

        # Off stops the loop and leaves the last frame.
        self.save_screenshot(page)
        page.click('power-off')
        page.wait_for(lambda: not page.running(), 'the loop to stop after Off')
        self.assert_frame(page, script + ['off'], 'after Off')

    def save_screenshot(self, page):
        # The page as the README shows it, with SERIAL OUT on.
        picture = page.screenshot_png('simulator')
        path = os.path.join(self.artifacts, 'web-page.png')
        pathlib.Path(path).write_bytes(picture)
        wanted = os.environ.get('TQ20_WEB_SCREENSHOT')
        if wanted:
            pathlib.Path(wanted).write_bytes(picture)

    def test_display_is_scaled_by_whole_pixels(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        expected = self.assert_frame(page, ['on'] + SETTLE, 'TAPE face at power-on')
        width, height, shown = webtest.read_png(page.screenshot_png('lcd'))
        scale = width // webtest.LCD_WIDTH
        self.assertGreaterEqual(scale, 1)
        self.assertEqual((width, height), (scale * webtest.LCD_WIDTH, scale * webtest.LCD_HEIGHT),
                         'the display is not a whole multiple of the frame')
        for y in range(height):
            for x in range(width):
                frame_pixel = (y // scale) * webtest.LCD_WIDTH + x // scale
                want = expected.rgb[frame_pixel * 3:frame_pixel * 3 + 3]
                got = shown[(y * width + x) * 3:(y * width + x) * 3 + 3]
                if got != want:
                    self.fail(f'screen pixel ({x}, {y}) of frame pixel '
                              f'({x // scale}, {y // scale}) is {got.hex()}, not {want.hex()}')
        page.click('power-off')

    def test_flight_log_replays_and_a_bad_one_is_refused(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        script = ['on'] + SETTLE

        bad = os.path.join(self.tmp, 'broken.igc')
        pathlib.Path(bad).write_text('HFDTEDATE:010725,01\nB12000052N\nnot a flight log\n')
        passes_before = page.passes()
        page.element('replay-file').send_keys(bad)
        page.wait_for(lambda: 'broken.igc' in page.element('replay-status').text,
                      'a message about the bad log')
        status = page.element('replay-status')
        self.assertIn('problem', status.get_attribute('class'))
        self.assertIn('not replayed', status.text)
        # The page goes on: the loop runs and takes keys.
        page.settle()
        self.assertGreater(page.passes(), passes_before)
        page.click('key-f2')
        page.settle()
        script += ['key F2'] + SETTLE
        self.assert_frame(page, script, 'a key after the bad log')
        page.click('key-push')
        page.settle()
        script += ['key PUSH'] + SETTLE

        good = os.path.join(self.tmp, 'climb.igc')
        pathlib.Path(good).write_bytes(FLIGHT_LOG.encode())
        Select(page.element('replay-speed')).select_by_value('60')
        page.element('replay-file').send_keys(good)
        page.wait_for(lambda: 'finished' in page.element('replay-status').text,
                      'the replay to finish: ' + page.element('replay-status').text)
        page.settle()
        script += [f'replay {good} 60', 'tick 20'] + SETTLE
        expected = self.assert_frame(page, script, 'the end of a replay')
        # The sliders and the typed fields show what the log fed.
        for feed, name in [('altitude', 'altitude'), ('vsi', 'vsiFpm')]:
            with self.subTest(feed=feed):
                self.assertEqual(page.element(feed + '-slider').get_attribute('value'),
                                 expected.state[name])
                self.assertEqual(page.element(feed + '-value').get_attribute('value'),
                                 expected.state[name])
        page.click('power-off')

    def test_page_runs_from_the_file_system(self):
        page = self.open_page(pathlib.Path(self.web_dir, 'index.html').resolve().as_uri())
        page.click('power-on')
        page.settle()
        self.assert_frame(page, ['on'] + SETTLE, 'TAPE face from a file URL')
        page.click('power-off')

    def test_typed_values_outside_the_range_are_refused(self):
        page = self.open_page()
        page.type_value('altitude-value', '1200')
        for text in ['70000', '-1', '12a', '', '1.5']:
            with self.subTest(text=text):
                page.type_value('altitude-value', text)
                self.assertIn('is not a whole number from 0 to 65535', page.status())
                self.assertEqual(page.element('altitude-value').get_attribute('value'), '1200')
                self.assertEqual(page.element('altitude-slider').get_attribute('value'), '1200')


class BundleSizeTest(unittest.TestCase):
    def test_module_and_script_stay_under_one_megabyte(self):
        folder = webtest.web_dir()
        files = [name for name in os.listdir(folder) if name.endswith(('.js', '.wasm'))
                 and name != 'page.js']
        self.assertIn('tq20.js', files)
        total = sum(os.path.getsize(os.path.join(folder, name)) for name in files)
        self.assertLess(total, BUNDLE_LIMIT_BYTES, f'{files} hold {total} bytes')


if __name__ == '__main__':
    unittest.main(verbosity=2)
