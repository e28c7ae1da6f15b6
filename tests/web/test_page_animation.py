"""Record Animation of the web page in headless Chromium, against tq20-run.

The page records over menu work, Off included, and its download is compared
byte for byte with the GIF tq20-run writes at the same --scale from the
session's own script, with `gif PATH` and `gif off` where the script notes
that the recording started and stopped: the same encoder fed the same
frames at the same ticks writes the same file.

Run by ctest (tests/web/CMakeLists.txt); by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run /usr/bin/python3 tests/web/test_page_animation.py
"""

import base64
import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webtest  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

SCALE = 3

# Through the menus to SERIAL OUT and back: each key opens another screen,
# so each waits for a picture of its own.
MENU_KEYS = ['key-push', 'key-push', 'key-anticlockwise', 'key-push', 'key-clockwise', 'key-push',
             'key-f1', 'key-f1']

def with_gif_lines(script, path):
    """The session's script with its notes of the recording turned into the
    lines that record in tq20-run, as the notes tell a user to do."""
    lines = []
    for line in script.splitlines():
        if line.startswith('# Record Animation ('):
            line = 'gif ' + path
        elif line.startswith('# Stop Animation here'):
            line = 'gif off'
        lines.append(line)
    return lines


class AnimationTest(webtest.BrowserCase):
    scratch_prefix = 'tq20-web-animation-'

    def setUp(self):
        self.driver.get(self.server.url + 'favicon.png')
        self.driver.execute_script('window.localStorage.clear()')

    def tearDown(self):
        # A recording left by a failed case would hold the next page load
        # with the browser's question.
        try:
            self.driver.execute_script(
                "const stop = document.getElementById('stop-animation');"
                'if (stop && !stop.disabled) stop.click();')
        except Exception:  # noqa: BLE001 - the page may be gone already
            pass

    def open_page(self):
        page = webtest.Page(self.driver, self.server.url)
        self.driver.execute_script(webtest.CATCH_DOWNLOADS)
        return page

    def pictures(self):
        return self.driver.execute_script('return window.tq20Page.animationPictures')

    def wait_for_picture(self, page, since, what):
        """Waits for a picture after the count `since`: a tick that found
        another screen than the last picture's."""
        page.wait_for(lambda: self.pictures() > since, 'a picture of ' + what)

    def session_script(self):
        return self.driver.execute_script('return window.tq20Page.sessionScript()')

    def open_dialog(self, page):
        page.click('record-animation')
        page.wait_for(lambda: page.element('animation-dialog').is_displayed(), 'the Record Animation dialog')

    def runner_gif(self, script, name, scale):
        folder = pathlib.Path(self.tmp)
        path = folder / name
        lines = with_gif_lines(script, str(path))
        (folder / (name + '.tq20')).write_text('\n'.join(lines) + '\n')
        done = subprocess.run([webtest.setting('TQ20_RUNNER'), '--scale', str(scale), '-'],
                              input=('\n'.join(lines) + '\n').encode(), capture_output=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError('tq20-run failed: ' + done.stderr.decode(errors='replace'))
        return path.read_bytes()

    def test_recording_over_menu_work_and_off_is_tq20_runs_gif(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        self.assertTrue(page.element('stop-animation').get_attribute('disabled'))
        self.assertFalse(page.element('animation-state').is_displayed())

        # The dialog takes the scale of Save LCD Image and keeps the keys:
        # none reaches the instrument while it is open.
        Select(page.element('lcd-scale')).select_by_value('2')
        self.open_dialog(page)
        self.assertEqual(Select(page.element('animation-scale')).first_selected_option.text, '2x')
        self.assertEqual(page.element('animation-size').text, '320 x 256 pixels')
        self.assertIn('tq20-animation.gif', page.element('animation-dialog').text)
        ActionChains(self.driver).send_keys(Keys.ARROW_UP).send_keys(Keys.F2).perform()
        Select(page.element('animation-scale')).select_by_value(str(SCALE))
        self.assertEqual(page.element('animation-size').text, f'{160 * SCALE} x {128 * SCALE} pixels')
        pathlib.Path(self.artifacts, 'web-animation-dialog.png').write_bytes(page.screenshot_png())
        page.click('animation-record')
        self.assertFalse(page.element('animation-dialog').is_displayed())
        self.assertNotIn('key UP', self.session_script())
        self.assertNotIn('key F2', self.session_script())

        self.assertEqual(page.status(), f'Recording the animation tq20-animation.gif at {SCALE}x '
                                        f'({160 * SCALE} x {128 * SCALE} pixels).')
        state = page.element('animation-state')
        self.assertTrue(state.is_displayed())
        self.assertEqual(state.text, f'Recording GIF {SCALE}x')
        self.assertIn('Stop Animation saves it', state.get_attribute('title'))
        self.assertTrue(page.element('record-animation').get_attribute('disabled'))
        self.assertIsNone(page.element('stop-animation').get_attribute('disabled'))
        # The scale chosen is the page's one picture scale from now on.
        self.assertEqual(page.element('lcd-scale').get_attribute('value'), str(SCALE))

        self.wait_for_picture(page, 0, 'the main screen')
        for key in MENU_KEYS:
            before = self.pictures()
            page.click(key)
            page.settle()
            self.wait_for_picture(page, before, 'the screen after ' + key)
        pathlib.Path(self.artifacts, 'web-animation-recording.png').write_bytes(page.screenshot_png('simulator'))

        # Off ends nothing: the ticks go on while the instrument is off.
        page.click('power-off')
        page.wait_for(lambda: not page.running(), 'Off')
        page.wait_for(lambda: 'tick' in self.session_script().rsplit('\noff\n', 1)[-1], 'a tick after Off')
        self.assertTrue(state.is_displayed())
        pictures = self.pictures()

        page.click('stop-animation')
        downloads = self.driver.execute_script('return window.testDownloads.length')
        self.assertEqual(downloads, 1)
        name, kind, encoded = self.driver.execute_async_script(webtest.READ_DOWNLOAD)
        gif = base64.b64decode(encoded)
        self.assertEqual(name, 'tq20-animation.gif')
        self.assertEqual(kind, 'image/gif')
        self.assertEqual(page.status(), f'Saved the animation tq20-animation.gif ({pictures} pictures, '
                                        f'{(len(gif) + 1023) // 1024} kB).')
        self.assertFalse(state.is_displayed())
        self.assertIsNone(page.element('record-animation').get_attribute('disabled'))
        self.assertTrue(page.element('stop-animation').get_attribute('disabled'))
        self.assertGreaterEqual(pictures, len(MENU_KEYS) + 1)

        script = self.session_script()
        self.assertEqual(len(with_gif_lines(script, 'x')), len(script.splitlines()))
        expected = self.runner_gif(script, 'runner.gif', SCALE)
        if gif != expected:
            page_path = os.path.join(self.artifacts, 'web-animation-page.gif')
            runner_path = os.path.join(self.artifacts, 'web-animation-runner.gif')
            pathlib.Path(page_path).write_bytes(gif)
            pathlib.Path(runner_path).write_bytes(expected)
            first = next((i for i, (a, b) in enumerate(zip(gif, expected)) if a != b), min(len(gif), len(expected)))
            self.fail(f"the page's GIF ({len(gif)} bytes) differs from tq20-run's ({len(expected)} bytes) "
                      f'from byte {first}; files {page_path} and {runner_path}, script in {self.tmp}')
        self.assertEqual(gif[:6], b'GIF89a')
        self.assertEqual(int.from_bytes(gif[6:8], 'little'), 160 * SCALE)
        self.assertEqual(int.from_bytes(gif[8:10], 'little'), 128 * SCALE)

    def test_stop_before_a_tick_and_a_bad_scale(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        page.click('key-f2')
        page.settle()
        # A scale the module does not take, as a damaged page could offer it:
        # refused with its message, nothing recorded, the picture scale kept.
        self.open_dialog(page)
        self.driver.execute_script(
            "const s = document.getElementById('animation-scale'); s.add(new Option('9x', '9')); s.value = '9';")
        page.click('animation-record')
        self.assertEqual(page.status(), 'Cannot record tq20-animation.gif: the scale must be 1 to 8, not 9.')
        self.assertIn('problem', page.element('status-message').get_attribute('class'))
        self.assertFalse(page.element('animation-state').is_displayed())
        self.assertIsNone(page.element('record-animation').get_attribute('disabled'))
        self.assertEqual(page.element('lcd-scale').get_attribute('value'), '2')

        # Recorded and stopped within one task, before any tick: the frame
        # as it stands, one picture.
        self.open_dialog(page)
        Select(page.element('animation-scale')).select_by_value('1')
        self.driver.execute_script("document.getElementById('animation-record').click();"
                                   "document.getElementById('stop-animation').click();")
        self.assertIn('(1 picture, ', page.status())
        _, _, encoded = self.driver.execute_async_script(webtest.READ_DOWNLOAD)
        script = self.session_script()
        self.assertEqual(base64.b64decode(encoded), self.runner_gif(script, 'before-a-tick.gif', 1))
        page.click('power-off')


if __name__ == '__main__':
    unittest.main(verbosity=2)
