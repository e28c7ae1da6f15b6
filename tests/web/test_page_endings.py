"""What ends a flight-log replay and a playing script on the page, and what
the page says: every control worked by hand, Stop Replay, Off, a log's last
fix, a script's end and a bad line. The module tells the page each end as an
event; these cases hold the page's words to the window's rules.

Run by ctest (tests/web/CMakeLists.txt); by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run python3 tests/web/test_page_endings.py
"""

import os
import pathlib
import unittest

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import webtest

# A log of an hour at one fix every ten seconds: it outlasts every case.
LONG_LOG = ''.join(
    ['AXXXWEB endings\r\n', 'HFDTEDATE:010725,01\r\n'] +
    [f'B{12 + s // 3600:02d}{s // 60 % 60:02d}{s % 60:02d}5200000N01000000EA{1000 + n:05d}{1050 + n:05d}\r\n'
     for n, s in enumerate(range(0, 3600, 10))])
SHORT_LOG = ''.join(
    ['AXXXWEB endings\r\n', 'HFDTEDATE:010725,01\r\n'] +
    [f'B1200{s:02d}5200000N01000000EA{1000 + s:05d}{1050 + s:05d}\r\n' for s in (0, 1, 2)])


class EndingsTest(webtest.BrowserCase):
    scratch_prefix = 'tq20-web-endings-'

    def setUp(self):
        self.page = webtest.Page(self.driver, self.server.url)
        self.page.click('power-on')
        self.page.settle()

    def tearDown(self):
        self.page.click('power-off')

    def file(self, name, text):
        path = os.path.join(self.tmp, name)
        pathlib.Path(path).write_text(text)
        return path

    def text(self, element_id):
        return self.page.element(element_id).text

    def start_replay(self, log=LONG_LOG):
        """Chooses the log; a long one is waited for until it replays."""
        self.page.element('replay-file').send_keys(self.file('flight.igc', log))
        if log is LONG_LOG:
            self.page.wait_for(lambda: self.text('replay-status').startswith('Replaying flight.igc'),
                               'the replay to start: ' + self.text('replay-status'))

    def start_script(self, body='on\nframe 100000\n', name='long.tq20'):
        """Chooses the script; a long one is waited for until it plays."""
        self.page.element('script-file').send_keys(self.file(name, body))
        if name == 'long.tq20':
            self.page.wait_for(lambda: self.page.element('play-pause').text == 'Pause',
                               'the script to play: ' + self.text('play-status'))

    def test_what_ends_a_replay_and_what_the_page_says(self):
        page = self.page
        cases = [
            ('the altitude typed', lambda: page.type_value('altitude-value', '1234'),
             'Replay stopped: Altitude set by hand.'),
            ('the VSI typed', lambda: page.type_value('vsi-value', '500'),
             'Replay stopped: VSI set by hand.'),
            ('Page Up', lambda: page.press(Keys.PAGE_UP), 'Replay stopped: Altitude set by hand.'),
            ('Shift+Page Down', lambda: page.press(Keys.SHIFT + Keys.PAGE_DOWN),
             'Replay stopped: Altitude set by hand.'),
            ('Stop Replay', lambda: page.click('replay-stop'), 'Replay stopped.'),
            ('Off', lambda: page.click('power-off'), 'Replay stopped by Off.'),
            # A script starts from the program start, which has no replay.
            ('a script played', lambda: self.start_script('tick 2\n', 'over.tq20'), 'Replay stopped.'),
        ]
        for what, act, said in cases:
            with self.subTest(what=what):
                page.click('power-on')
                self.start_replay()
                act()
                page.wait_for(lambda: self.text('replay-status') == said,
                              f'"{said}": {self.text("replay-status")}')
                self.assertEqual(page.element('replay-stop').get_attribute('disabled'), 'true')
        # A key, the sensor box and a script's own lines leave it running.
        page.click('power-on')
        self.start_replay()
        page.press(Keys.ARROW_UP)
        page.click('sensor-box')
        page.settle()
        self.assertTrue(self.text('replay-status').startswith('Replaying flight.igc'))
        # Its last fix ends it with the log's name.
        Select(page.element('replay-speed')).select_by_value('60')
        self.start_replay(SHORT_LOG)
        page.wait_for(lambda: self.text('replay-status') == 'Replay of flight.igc finished.',
                      'the replay to finish: ' + self.text('replay-status'))

    def test_a_hand_on_a_control_ends_a_playback(self):
        page = self.page
        cases = [
            ('a key', lambda: page.press(Keys.ARROW_UP)),
            ('the sensor box', lambda: page.click('sensor-box')),
            ('the sensor model', lambda: page.click('sensor-model')),
            ('Page Up/Down', lambda: page.press(Keys.PAGE_UP)),
            ('Altitude', lambda: page.type_value('altitude-value', '2000')),
            ('a flight log', self.start_replay),
            ('Off', lambda: page.click('power-off')),
        ]
        for words, act in cases:
            with self.subTest(control=words):
                self.start_script()
                act()
                said = f'Playback ended: {words} by hand.'
                page.wait_for(lambda: self.text('play-status') == said,
                              f'"{said}": {self.text("play-status")}')
                self.assertEqual(page.element('play-pause').text, 'Play')
                self.assertFalse(self.driver.execute_script('return window.tq20Page.playing'))
                page.click('power-on')

    def test_a_script_that_ends_or_fails_says_so(self):
        page = self.page
        self.start_script('on\nframe 3\n', 'short.tq20')
        page.wait_for(lambda: self.text('play-status') == 'short.tq20 played to its end.',
                      'the end: ' + self.text('play-status'))
        self.start_script('on\nframe 100\nbogus line\n', 'bad.tq20')
        said = 'bad.tq20 stopped at line 3: unknown command: bogus.'
        page.wait_for(lambda: self.text('play-status') == said,
                      'the failure: ' + self.text('play-status'))
        self.assertEqual(page.status(), said)

    def test_on_takes_the_ready_message_away(self):
        page = webtest.Page(self.driver, self.server.url)
        self.assertEqual(page.status(), 'Ready: press On.')
        page.click('power-on')
        page.settle()
        self.assertEqual(page.status(), '')


if __name__ == '__main__':
    unittest.main(verbosity=2)
