"""The page's keys wherever the focus is, its parity with the window, its
script player and its links, in headless Chromium against tq20-run.

Run by ctest (tests/web/CMakeLists.txt); by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run /usr/bin/python3 tests/web/test_page_parity.py
"""

import base64
import os
import pathlib
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webtest  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

SETTLE = [f'frame {webtest.PASSES_PER_STEP}']

# The key path of the report, which left STYLE being edited when a focused
# control took the arrows: main menu, ALTITUDE SETUP, up five rows, edit,
# up, done; then back to the main screen.
KEY_PATH = [(Keys.ENTER, 'PUSH'), (Keys.ENTER, 'PUSH')] + [(Keys.ARROW_UP, 'UP')] * 5 + [
    (Keys.ENTER, 'PUSH'), (Keys.ARROW_UP, 'UP'), (Keys.ENTER, 'PUSH'), (Keys.F1, 'F1'), (Keys.F1, 'F1')]

# Every control that can hold the focus, except the typed fields, which
# keep the keys for typing.
FOCUSABLE = ['key-f1', 'key-f2', 'key-push', 'key-clockwise', 'key-anticlockwise', 'altitude-slider',
             'vsi-slider', 'sensor-box', 'sensor-model', 'replay-speed', 'replay-file', 'log', 'log-pause',
             'log-clear', 'log-symbols', 'zoom', 'frame-rate', 'keep-settings', 'lcd-scale', 'play-speed',
             'help-button', 'make-link']

# SERIAL OUT on, then back to the main screen: a sentence every pass.
SERIAL_ON = ['key PUSH', 'frame 3', 'key PUSH', 'frame 3', 'key DOWN', 'frame 3', 'key PUSH', 'frame 3',
             'key UP', 'frame 3', 'key PUSH', 'frame 3', 'key F1', 'frame 3', 'key F1', 'frame 3']


def link_of(lines):
    """The compact form the page writes for a script."""
    words = []
    for line in lines:
        parts = line.split()
        if parts[0] == 'key':
            words.append(parts[1])
        elif parts[0] in ('frame', 'tick'):
            words.append(parts[0][0] + (parts[1] if len(parts) > 1 else '1'))
        else:
            words.append('.'.join(parts))
    return 'run=' + ';'.join(words)


class ParityTest(webtest.BrowserCase):
    scratch_prefix = 'tq20-web-parity-'

    def setUp(self):
        # Each case starts with nothing remembered.
        self.driver.get(self.server.url + 'favicon.png')
        self.driver.execute_script('window.localStorage.clear()')

    def open_page(self, suffix=''):
        return webtest.Page(self.driver, self.server.url + suffix)

    def assert_frame(self, page, script, what):
        expected = webtest.run_script(script)
        rgb = page.canvas_rgb()
        if page.frame_indices() == expected.indices and rgb == expected.rgb:
            return expected
        name = ''.join(c if c.isalnum() else '_' for c in what).strip('_')
        path = os.path.join(self.artifacts, f'web_{name}_actual.png')
        webtest.write_png(path, webtest.LCD_WIDTH, webtest.LCD_HEIGHT, rgb)
        self.fail(f'{what}: first differing pixel (x, y, tq20-run, page) '
                  f'{webtest.first_difference(expected.rgb, rgb, webtest.LCD_WIDTH)}; picture in {path}')

    def focus(self, page, element_id):
        self.driver.execute_script('document.getElementById(arguments[0]).focus()', element_id)
        self.assertEqual(self.driver.execute_script('return document.activeElement.id'), element_id)

    def key_to_focus(self, key, modifier=None):
        actions = ActionChains(self.driver)
        if modifier:
            actions.key_down(modifier)
        actions.send_keys(key)
        if modifier:
            actions.key_up(modifier)
        actions.perform()

    def wait_played(self, page):
        page.wait_for(lambda: not self.driver.execute_script('return window.tq20Page.playing'),
                      'the script to end: ' + page.element('play-status').text, 120)

    # ---- Keys -------------------------------------------------------------

    def test_key_path_reaches_the_instrument_whatever_has_the_focus(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        self.assertNotEqual(self.driver.execute_script('return document.activeElement.id'), 'power-on')
        script = ['on'] + SETTLE
        for control in FOCUSABLE:
            with self.subTest(focus=control):
                self.focus(page, control)
                for key, name in KEY_PATH:
                    self.key_to_focus(key)
                    page.settle()
                    script += [f'key {name}'] + SETTLE
                self.assertEqual(page.element('altitude-slider').get_attribute('value'), '0')
                self.assertEqual(page.element('vsi-slider').get_attribute('value'), '0')
                self.assert_frame(page, script, f'key path with the focus on {control}')

    def test_no_key_powers_the_instrument(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        page.press(Keys.F2)  # the altitude bug screen, which a power-on would leave
        page.settle()
        script = ['on'] + SETTLE + ['key F2'] + SETTLE
        for key, modifier in [(Keys.SPACE, None), ('o', Keys.ALT), ('f', Keys.ALT), (Keys.SPACE, None)]:
            self.key_to_focus(key, modifier)
            page.settle()
        self.assertEqual(page.element('power-state').text, 'On')
        self.assert_frame(page, script, 'after Space and Alt+O, Alt+F')
        page.click('power-off')
        page.wait_for(lambda: not page.running(), 'Off')
        self.assertIn('Off', page.element('power-state').text)

    def test_clicking_a_slider_does_not_move_it_and_dragging_does(self):
        page = self.open_page()
        slider = page.element('altitude-slider')
        ActionChains(self.driver).move_to_element_with_offset(slider, slider.size['width'] // 3, 0).click().perform()
        self.assertEqual(slider.get_attribute('value'), '0')
        self.assertNotEqual(self.driver.execute_script('return document.activeElement.id'), 'altitude-slider')
        ActionChains(self.driver).move_to_element(slider).click_and_hold().move_by_offset(
            slider.size['width'] // 4, 0).release().perform()
        self.assertGreater(int(slider.get_attribute('value')), 0)

    def test_page_up_and_down_step_the_altitude(self):
        page = self.open_page()
        self.focus(page, 'vsi-slider')
        steps = [(Keys.PAGE_UP, None, 100), (Keys.PAGE_UP, Keys.SHIFT, 1100), (Keys.PAGE_DOWN, None, 1000),
                 (Keys.PAGE_DOWN, Keys.SHIFT, 0), (Keys.PAGE_DOWN, None, 0)]
        for key, modifier, altitude in steps:
            self.key_to_focus(key, modifier)
            self.assertEqual(page.element('altitude-slider').get_attribute('value'), str(altitude))
            self.assertEqual(page.element('altitude-value').get_attribute('value'), str(altitude))
        page.click('power-on')
        page.settle()
        self.key_to_focus(Keys.PAGE_UP, Keys.SHIFT)
        page.settle()
        self.assert_frame(page, ['on', 'alt 1000'] + SETTLE, 'altitude stepped while on')

    # ---- Parity with the window -------------------------------------------

    def test_status_line_help_and_favicon(self):
        page = self.open_page()
        self.assertIn('Off', page.element('power-state').text)
        page.click('power-on')
        page.settle()
        self.assertEqual(page.element('power-state').text, 'On')
        page.type_value('altitude-value', 'x')
        self.assertIn('not a whole number', page.status())
        page.wait_for(lambda: page.status() == '', 'the message to expire', 15)
        page.click('help-button')
        help_text = page.element('help').text
        for text in ['F1 (left soft key)', 'Down, Left, -', 'Version ', 'SIL Open Font License',
                     'Page Up']:
            self.assertIn(text, help_text)
        # Keys go to Help while it is open, and Escape closes it.
        self.key_to_focus(Keys.ESCAPE)
        self.assertFalse(self.driver.execute_script("return document.getElementById('help').open"))
        icon = self.driver.execute_script(
            "return fetch(document.querySelector('link[rel=icon]').href).then(r => r.ok ? r.blob() : null)"
            ".then(b => b && b.type)")
        self.assertEqual(icon, 'image/png')
        page.click('power-off')

    def test_zoom_and_choices_are_remembered_and_bad_ones_refused(self):
        page = self.open_page()
        for zoom in ['1', '3']:
            page.element('zoom').send_keys(zoom + 'x')
            self.driver.execute_script(
                "const z = document.getElementById('zoom'); z.value = arguments[0];"
                "z.dispatchEvent(new Event('change'))", zoom)
            width = page.element('lcd').size['width']
            self.assertEqual(width, int(zoom) * webtest.LCD_WIDTH)
        self.driver.execute_script(
            "const r = document.getElementById('frame-rate'); r.value = '25'; r.dispatchEvent(new Event('change'));"
            "const s = document.getElementById('log-symbols'); s.click();")
        page = self.open_page()
        self.assertEqual(page.element('zoom').get_attribute('value'), '3')
        self.assertEqual(page.element('frame-rate').get_attribute('value'), '25')
        self.assertTrue(page.element('log-symbols').is_selected())
        for stored, message in [('{"zoom": 9}', 'Ignored the remembered zoom'),
                                ('not json', 'unreadable; the defaults are used')]:
            self.driver.execute_script("localStorage.setItem('tq20.choices', arguments[0])", stored)
            page = self.open_page()
            self.assertIn(message, page.status())
            self.assertEqual(page.element('zoom').get_attribute('value'), '0')

    def test_frame_rate_paces_the_loop(self):
        page = self.open_page()
        self.driver.execute_script(
            "const r = document.getElementById('frame-rate'); r.value = '25'; r.dispatchEvent(new Event('change'))")
        page.click('power-on')
        page.settle()
        start = page.passes()
        page.wait_for(lambda: False or page.passes() - start >= 50, '50 passes', 30)
        elapsed_ms = self.driver.execute_script('return performance.now()')
        self.assertGreater(elapsed_ms, 0)
        # At 25 a second, 50 passes take two seconds, not under one.
        t0 = self.driver.execute_script('return performance.now()')
        n0 = page.passes()
        page.wait_for(lambda: page.passes() - n0 >= 25, '25 more passes', 30)
        t1 = self.driver.execute_script('return performance.now()')
        self.assertGreater(t1 - t0, 700)
        page.click('power-off')

    def test_keep_settings_survives_a_visit_and_damage_gives_defaults(self):
        page = self.open_page()
        page.click('keep-settings')
        page.click('power-on')
        page.settle()
        for line in SERIAL_ON[::2]:
            page.click({'key PUSH': 'key-push', 'key DOWN': 'key-anticlockwise', 'key UP': 'key-clockwise',
                        'key F1': 'key-f1'}[line])
            page.settle()
        kept = self.driver.execute_script("return localStorage.getItem('tq20.settings')")
        self.assertTrue(kept and len(kept) % 2 == 0)
        expected = webtest.run_script(['on'] + SETTLE + SERIAL_ON)
        page = self.open_page()
        self.assertTrue(page.element('keep-settings').is_selected())
        page.click('power-on')
        page.settle()
        self.assertEqual(page.frame_indices(), expected.indices, 'kept settings not restored')
        # A damaged record: the defaults and a message, and the page goes on.
        damaged = kept[:10] + ('0' if kept[10] != '0' else '1') + kept[11:]
        for text in [damaged, 'zz', kept[:-2]]:
            with self.subTest(stored=text[:12]):
                self.driver.execute_script("localStorage.setItem('tq20.settings', arguments[0])", text)
                page = self.open_page()
                page.click('power-on')
                page.settle()
                page.wait_for(lambda: 'unreadable' in page.status(), 'the message about damaged settings')
                self.assert_frame(page, ['on'] + SETTLE, 'defaults after damaged settings')
                page.click('power-off')

    def test_lcd_image_is_the_frame_in_the_palette_at_the_scale(self):
        page = self.open_page()
        page.click('power-on')
        page.settle()
        page.press(Keys.F2)
        page.settle()
        expected = webtest.run_script(['on'] + SETTLE + ['key F2'] + SETTLE)
        for scale in [1, 3]:
            url = self.driver.execute_async_script(
                'window.tq20Page.lcdImage(arguments[0]).then(arguments[1])', scale)
            width, height, rgb = webtest.read_png(base64.b64decode(url.split(',', 1)[1]))
            self.assertEqual((width, height), (160 * scale, 128 * scale))
            for y in range(0, height, 7):
                for x in range(width):
                    i = ((y // scale) * 160 + x // scale) * 3
                    j = (y * width + x) * 3
                    if rgb[j:j + 3] != expected.rgb[i:i + 3]:
                        self.fail(f'scale {scale}: pixel ({x}, {y}) is {rgb[j:j + 3].hex()}, '
                                  f'not {expected.rgb[i:i + 3].hex()}')
        page.click('power-off')

    def test_session_script_replays_in_the_runner(self):
        page = self.open_page()
        page.type_value('altitude-value', '2400')
        page.click('power-on')
        page.settle()
        for key in [Keys.ENTER, Keys.ARROW_UP, Keys.ENTER, Keys.F1]:
            page.press(key)
            page.settle()
        page.click('sensor-model')
        page.settle()
        script = self.driver.execute_script('return window.tq20Page.sessionScript()')
        path = pathlib.Path(self.tmp, 'session.tq20')
        path.write_text(script)
        lines = [line for line in script.splitlines() if line and not line.startswith('#')]
        self.assertIn('alt 2400', lines)
        self.assertIn('sensor-model on', lines)
        page.click('power-off')
        page.wait_for(lambda: not page.running(), 'Off')
        self.assert_frame(page, script.splitlines(), 'the recorded session in tq20-run')

    def test_log_symbols_pause_clear_and_ten_thousand_lines(self):
        # A link plays its passes unpaced: the log fills without waiting.
        page = self.open_page('#' + link_of(['on', 'frame 3'] + SERIAL_ON + ['frame 10050']))
        self.wait_played(page)
        expected = webtest.run_script(['on', 'frame 3'] + SERIAL_ON + ['frame 10050'])
        # The log takes the sentences in batches, one a displayed frame: the
        # last may still be on their way when the player has ended, and on a
        # busy machine they are. Once it is full, a few more frames show
        # whether it keeps growing past its cap.
        last_sentence = expected.sentences[-1].rstrip('\r')
        page.wait_for(lambda: len(page.log_lines()) >= 10000, 'a full log')
        page.settle()
        lines = page.log_lines()
        self.assertEqual(len(lines), 10000)
        self.assertEqual(lines[-1], last_sentence)
        self.assertNotIn('\u2402', lines[-1])
        page.click('log-symbols')
        last = page.log_lines()[-1]
        self.assertEqual(last, ''.join(chr(0x2400 + ord(c)) if ord(c) < 32 else c
                                       for c in expected.sentences[-1]))
        page.click('log-pause')
        count = len(page.log_lines())
        page.click('log-clear')
        page.settle(10)
        self.assertEqual(page.log_lines(), [])
        page.click('log-pause')
        page.settle(10)
        self.assertGreater(len(page.log_lines()), 0)
        self.assertLessEqual(len(page.log_lines()), count)
        page.click('power-off')

    # ---- Scripts and links --------------------------------------------------

    def test_link_to_this_screen_opens_the_same_frame(self):
        page = self.open_page()
        page.type_value('altitude-value', '1295')
        page.click('power-on')
        page.settle()
        for key in [Keys.ENTER, Keys.ENTER, Keys.ARROW_DOWN, Keys.ENTER, Keys.ARROW_UP]:
            page.press(key)
            page.settle()
        page.click('make-link')
        url = page.element('link-field').get_attribute('value')
        self.assertIn('#run=', url)
        shown = page.frame_indices()
        page.click('power-off')
        fragment = url.split('#', 1)[1]
        self.driver.get('about:blank')
        page = webtest.Page(self.driver, url)
        self.wait_played(page)
        self.assertEqual(page.frame_indices(), shown)
        from_link = self.driver.execute_script(
            'return window.tq20Page.sessionScript()')
        self.assertTrue(from_link)
        script = [line for line in fragment[4:].split(';')]
        self.assertTrue(script)
        self.assertTrue(page.running())
        page.click('power-off')

    def test_bad_links_show_their_message_and_change_nothing_else(self):
        cases = [
            ('run=on;f3;bogus.1', 'line 3: unknown command: bogus', ['on', 'frame 3']),
            ('run=on;f3;PUSH;f2;f1000001;F1', 'line 5: frame count 1000001', ['on', 'frame 3', 'key PUSH', 'frame 2']),
            ('run=on;f2;png.a%2Epng', 'line 3: cannot write a.png', ['on', 'frame 2']),
            ('run=on;key.%0A', 'control character', []),
            ('run=' + 'f' * 70000, 'longer than 64 kB', []),
        ]
        for fragment, message, ran in cases:
            with self.subTest(fragment=fragment[:30]):
                self.driver.get('about:blank')
                page = self.open_page('#' + fragment)
                if ran:
                    self.wait_played(page)
                page.wait_for(lambda: message in page.element('play-status').text,
                              f'"{message}" in ' + page.element('play-status').text)
                if ran:
                    self.assert_frame(page, ran, 'the lines before a bad one')
                else:
                    self.assertFalse(page.running())
                    self.assert_frame(page, [], 'nothing ran')

    def test_embed_shows_only_the_instrument(self):
        for suffix in ['?embed', '#embed', '#embed&' + link_of(['on', 'frame 3', 'key F2', 'frame 3'])]:
            with self.subTest(address=suffix[:20]):
                self.driver.get('about:blank')
                page = self.open_page(suffix)
                for hidden in ['controls', 'toolbar', 'status-bar']:
                    self.assertFalse(page.element(hidden).is_displayed(), hidden)
                for shown in ['lcd', 'key-push', 'power-on']:
                    self.assertTrue(page.element(shown).is_displayed(), shown)
        self.wait_played(page)
        self.assert_frame(page, ['on', 'frame 3', 'key F2', 'frame 3'], 'embedded link')

    def embed_in_frame(self, fragment, width, height):
        """The page embedded as the README shows it, in a frame of the given
        size; the driver is left inside the frame, the page loaded."""
        # A host document of the same origin, which can see when the frame's
        # instrument has loaded.
        self.driver.get(self.server.url + 'FONTS-LICENSE.txt')
        self.driver.execute_script(
            "document.body.innerHTML = ''; document.body.style.margin = '0';"
            "const f = document.createElement('iframe');"
            "f.id = 'embedded'; f.width = arguments[1]; f.height = arguments[2]; f.style.border = '0';"
            "f.src = arguments[0]; document.body.append(f);",
            'index.html?embed#' + fragment, width, height)
        page = webtest.Page.__new__(webtest.Page)
        page.driver = self.driver
        page.wait_for(lambda: self.driver.execute_script(
            "const w = document.getElementById('embedded').contentWindow;"
            "return w !== null && w.tq20Page !== undefined;"), 'the embedded instrument to load')
        self.driver.switch_to.frame('embedded')
        return page

    def test_embedded_instrument_fills_its_frame_at_a_whole_scale(self):
        link = link_of(['on', 'frame 3', 'key F2', 'frame 3'])
        # The face is 241 x 300 window pixels down to the power buttons.
        cases = [(500, 620, 2), (241, 300, 1), (760, 920, 3), (1000, 620, 2), (480, 620, 1)]
        try:
            for width, height, scale in cases:
                with self.subTest(frame=f'{width} x {height}'):
                    page = self.embed_in_frame(link, width, height)
                    face = self.driver.execute_script(
                        "const r = document.getElementById('face').getBoundingClientRect();"
                        "return [r.left, r.top, r.width, r.height];")
                    self.assertEqual(face[2:], [241 * scale, 300 * scale])
                    self.assertAlmostEqual(face[0], (width - 241 * scale) / 2, delta=1, msg='centred across')
                    self.assertAlmostEqual(face[1], (height - 300 * scale) / 2, delta=1, msg='centred down')
                    for sharp in ['lcd', 'face-picture']:
                        self.assertEqual(self.driver.execute_script(
                            'return getComputedStyle(document.getElementById(arguments[0])).imageRendering',
                            sharp), 'pixelated', sharp)
                    self.assertFalse(page.element('embed-problem').is_displayed())
                    self.driver.switch_to.default_content()
        finally:
            self.driver.switch_to.default_content()

    def test_a_mistyped_embedded_link_says_what_was_wrong(self):
        cases = [
            ('embed&run=on;f3;F2;f3x', ['line 4', 'unknown command', 'f3x']),
            ('embed&run=on;key.%0A', ['The link was not opened', 'control character']),
        ]
        try:
            for fragment, words in cases:
                with self.subTest(fragment=fragment):
                    page = self.embed_in_frame(fragment[len('embed&'):], 500, 620)
                    page.wait_for(lambda: page.element('embed-problem').is_displayed(), 'the message')
                    said = page.element('embed-problem').text
                    for word in words:
                        self.assertIn(word, said)
                    self.assertTrue(said.endswith('.'), said)
                    self.driver.switch_to.default_content()
        finally:
            self.driver.switch_to.default_content()

    def test_script_plays_with_captions_steps_and_compare(self):
        lines = ['# Power on', 'on', 'frame 3', '# Into the menu', 'key PUSH', 'frame 3', 'tick 3',
                 'compare menu.png', '# The bug', 'key F2', 'frame 3']
        folder = pathlib.Path(self.tmp, 'walk')
        folder.mkdir(exist_ok=True)
        reference = webtest.run_script(['on', 'frame 3', 'key PUSH', 'frame 3'])
        webtest.write_png(str(folder / 'menu.png'), 160, 128, reference.rgb)
        (folder / 'walk.tq20').write_text('\n'.join(lines) + '\n')
        page = self.open_page()
        page.element('script-file').send_keys(str(folder / 'walk.tq20') + '\n' + str(folder / 'menu.png'))
        page.wait_for(lambda: page.element('caption').text in ('Power on', 'Into the menu', 'The bug'),
                      'a caption')
        self.wait_played(page)
        self.assertIn('played to its end', page.element('play-status').text)
        self.assertEqual(page.element('caption').text, 'The bug')
        self.assert_frame(page, [line for line in lines if not line.startswith(('#', 'compare'))],
                          'walkthrough end')
        # Pause and step line by line: a long wait first, so that the pause
        # comes before the end.
        (folder / 'steps.tq20').write_text('tick 300\non\nframe 3\nkey PUSH\nframe 3\nkey F2\nframe 3\n')
        page.element('script-file').send_keys(str(folder / 'steps.tq20'))
        page.wait_for(lambda: page.element('play-pause').text == 'Pause', 'the script to play')
        page.click('play-pause')
        page.wait_for(lambda: page.element('play-pause').text == 'Play', 'pause')
        for _ in range(4):
            page.click('play-step')
        page.wait_for(lambda: page.element('play-pause').text == 'Play', 'the steps to end')
        self.assertTrue(self.driver.execute_script('return window.tq20Page.playing'))
        page.click('play-pause')
        self.wait_played(page)
        self.assert_frame(page, ['tick 300', 'on', 'frame 3', 'key PUSH', 'frame 3', 'key F2', 'frame 3'],
                          'stepped script')
        # A wrong reference fails its compare, says which line and stops.
        webtest.write_png(str(folder / 'menu.png'), 160, 128, bytes(160 * 128 * 3))
        page.element('script-file').send_keys(str(folder / 'walk.tq20') + '\n' + str(folder / 'menu.png'))
        # The words are tq20-run's: the first differing pixel, both colours, the count.
        page.wait_for(lambda: 'line 8: frame differs from menu.png: pixel (' in page.element('play-status').text
                      and ' differ' in page.element('play-status').text,
                      'the failed compare: ' + page.element('play-status').text, 60)
        page.click('power-off')

    def test_sliders_follow_a_playing_script(self):
        # As in the window, the controls show what feeds the instrument while
        # the script plays at its own pace, not only once it pauses or ends.
        folder = pathlib.Path(self.tmp, 'feeds')
        folder.mkdir(exist_ok=True)
        (folder / 'climb.tq20').write_text('alt 2470\nvsi -700\non\nframe 3\ntick 3000\n')
        page = self.open_page()
        page.element('script-file').send_keys(str(folder / 'climb.tq20'))
        page.wait_for(lambda: page.element('play-pause').text == 'Pause', 'the script to play')
        page.wait_for(lambda: page.element('altitude-slider').get_attribute('value') == '2470',
                      'the altitude slider at the script\'s value', 20)
        self.assertEqual(page.element('vsi-slider').get_attribute('value'), '-700')
        self.assertEqual(page.element('altitude-value').get_attribute('value'), '2470')
        self.assertEqual(page.element('vsi-value').get_attribute('value'), '-700')
        self.assertTrue(self.driver.execute_script('return window.tq20Page.playing'))
        self.assertEqual(page.element('play-pause').text, 'Pause')
        page.click('power-off')

    def test_script_in_the_address_plays_beside_its_pictures(self):
        folder = pathlib.Path(self.web_dir, 'test-walk')
        folder.mkdir(exist_ok=True)
        try:
            reference = webtest.run_script(['on', 'frame 3', 'key F2', 'frame 3'])
            webtest.write_png(str(folder / 'bug.png'), 160, 128, reference.rgb)
            (folder / 'bug.tq20').write_text('# The altitude bug\non\nframe 3\nkey F2\nframe 3\n'
                                             'compare bug.png\npng out.png\n')
            page = self.open_page('?script=test-walk/bug.tq20')
            page.wait_for(lambda: 'line 7: cannot write out.png' in page.element('play-status').text,
                          'png refused after compare held: ' + page.element('play-status').text, 60)
            self.assertEqual(page.element('caption').text, 'The altitude bug')
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    unittest.main(verbosity=2)
