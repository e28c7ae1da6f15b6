"""The page on a serial port through the Web Serial API, against a fake port
at the API's boundary (fake_serial.js, installed before the page loads):
the Link Monitor gives tq20-link's records for the same bytes, port errors
and an unplugging mid-sentence end as tq20-link ends them, Serial Port...
sends tq20-run's sentence at the chosen rate and closes with the reason
when the port fails, and without the API both controls say why.

Run by ctest (tests/web/CMakeLists.txt); by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run TQ20_LINK=build/bin/tq20-link \\
    python3 tests/web/test_page_serial.py
"""

import json
import os
import statistics
import subprocess
import time
import unittest

from selenium.webdriver.support.ui import Select

import webtest

FAKE_SERIAL = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fake_serial.js')).read()

SETTLE = ['frame 3']
# SERIAL OUT on through the menus, then back to the main screen.
SERIAL_ON = ['key PUSH', 'key PUSH', 'key DOWN', 'key PUSH', 'key UP', 'key PUSH', 'key F1', 'key F1']
CLICKS = {'key PUSH': 'key-push', 'key DOWN': 'key-anticlockwise', 'key UP': 'key-clockwise', 'key F1': 'key-f1'}

# A receiver's stream with every kind of record a file can hold: garbage,
# sentences of three protocols, a bad checksum, a format no protocol has,
# a sentence cut short by the next, one too long, each cut into chunks.
TOO_LONG = b'ALT ' + b'1' * 62
STREAM_CHUNKS = [
    b'xyz', b'#AL +01230T+25D7\r', b'#AL +01230T+25D8\r', b'$ZEK+1230T+2515\r', b'ALT+0123',
    b'ALT 01230\r', TOO_LONG, b'noise', b'\x02a=-1000\x03', b'ALT 01240\r',
]

# What receivers of each protocol expect, by the protocol setting's value:
# GARMIN AT, MAGELLAN, NORTHSTAR, TRIMBLE, ZEK, MICROAIR.
PROTOCOL_BAUDS = [1200, 1200, 2400, 9600, 9600, 9600]


def link_records(data, *args):
    """tq20-link --json's lines for the bytes, as a file gives them."""
    path = os.path.join(webtest.artifact_dir(), 'serial-stream.bin')
    with open(path, 'wb') as f:
        f.write(data)
    done = subprocess.run([webtest.setting('TQ20_LINK'), '--json', *args, path], capture_output=True, timeout=60)
    return [json.loads(line) for line in done.stdout.decode('latin-1').splitlines()]


def without_times(objects):
    return [{k: v for k, v in o.items() if k != 't_ms'} for o in objects if 'summary' not in o]


class SerialTest(webtest.BrowserCase):
    scratch_prefix = 'tq20-web-serial-'

    def open_page(self, before=FAKE_SERIAL):
        # Every case starts from the default choices.
        if self.driver.current_url.startswith('http'):
            self.driver.execute_script('localStorage.clear()')
        added = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': before})
        try:
            return webtest.Page(self.driver, self.server.url)
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                        {'identifier': added['identifier']})

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def text(self, element_id):
        # As written, blanks and line breaks kept.
        return self.page.element(element_id).get_attribute('textContent')

    def feed(self, port, data):
        self.assertTrue(self.js('return fakeSerial.feed(arguments[0], arguments[1])', port, list(data)),
                        'the port is not being read')

    def wait_drained(self, port):
        self.page.wait_for(lambda: self.js(
            'const c = fakeSerial.ports[arguments[0]].controller; return !c || c.desiredSize >= 1', port),
            'the page to read what was fed')

    def open_monitor(self, port='a', baud='9600', protocol=None):
        self.js('fakeSerial.choose(arguments[0])', port)
        Select(self.page.element('monitor-baud')).select_by_value(baud)
        if protocol is not None:
            Select(self.page.element('monitor-protocol')).select_by_visible_text(protocol)
        self.page.click('monitor-open')
        self.page.wait_for(lambda: not self.page.element('monitor-close').get_attribute('disabled') is None or
                           self.page.element('monitor-open').get_attribute('disabled') is not None,
                           'the monitor to open: ' + self.text('monitor-status'))

    def saved_records(self):
        count = self.js('return fakeSerial.downloads.length')
        self.page.click('monitor-save')
        self.page.wait_for(lambda: self.js('return fakeSerial.downloads.length') > count, 'the download')
        text = self.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            fakeSerial.downloads[fakeSerial.downloads.length - 1].arrayBuffer().then(
              (b) => done(Array.from(new Uint8Array(b))));''')
        return [json.loads(line) for line in bytes(text).decode('latin-1').splitlines()]

    def monitor_rows(self):
        return self.js("return Array.from(document.getElementById('monitor-log').children,"
                       " (row) => [row.className, row.textContent])")

    def switch_serial_on(self):
        self.page.click('power-on')
        self.page.settle()
        for key in SERIAL_ON:
            self.page.click(CLICKS[key])
            self.page.settle()
        self.page.wait_for(lambda: self.page.log_lines(), 'sentences in the log')

    def open_sender(self, port='a', rate=None, baud=None, framing=None):
        self.js('fakeSerial.choose(arguments[0])', port)
        self.page.click('serial-port')
        if rate is not None:
            field = self.page.element('serial-rate')
            field.clear()
            field.send_keys(str(rate))
        if baud is not None:
            Select(self.page.element('serial-baud')).select_by_value(baud)
        if framing is not None:
            Select(self.page.element('serial-framing')).select_by_value(framing)
        self.page.click('serial-choose')

    def writes(self, port='a'):
        return self.js('return fakeSerial.writes.filter((w) => w.port === arguments[0])', port)

    # ---- the Link Monitor ----

    def test_monitor_gives_tq20_links_records_and_summary(self):
        self.page = self.open_page()
        self.open_monitor()
        # Cut anywhere: the records are the same.
        data = b''.join(STREAM_CHUNKS)
        for start in range(0, len(data), 7):
            self.feed('a', data[start:start + 7])
        self.wait_drained('a')
        self.page.wait_for(lambda: 'TRIMBLE' in self.text('monitor-status'), 'the summary')
        saved = self.saved_records()
        expected = link_records(data, '--baud', '9600')
        self.assertEqual(without_times(saved), without_times(expected))
        # The page keeps the port open: its summary counts what tq20-link's
        # final one does, and every record came with a time.
        self.assertEqual({k: v for k, v in saved[-1]['summary'].items() if k in ('sentences', 'errors', 'bytes')},
                         {k: v for k, v in expected[-1]['summary'].items() if k in ('sentences', 'errors', 'bytes')})
        self.assertTrue(all(r['t_ms'] is not None for r in saved[:-1]))
        kinds = {r['error'] for r in saved if r.get('kind') == 'error'}
        self.assertEqual(kinds, {'checksum', 'format', 'truncated', 'too-long'})
        # Shown as the window's monitor: a line a record, errors marked.
        self.page.wait_for(lambda: len(self.monitor_rows()) == len(saved) - 1, 'a row a record')
        rows = self.monitor_rows()
        self.assertEqual([c for c, _ in rows], [{'sentence': '', 'error': 'error', 'garbage': 'garbage'}[r['kind']]
                                                for r in saved[:-1]])
        self.assertEqual(rows[-1][1].split()[1:], ['sentence', 'TRIMBLE', '1240', '"ALT', '01240\\r"'])
        status = self.text('monitor-status')
        self.assertIn('alt 1240', status)
        self.assertIn('errors 4', status)
        self.assertIn('checks:', status)
        self.assertIn('USB 0403:6001', status)
        self.page.click('monitor-close')
        self.page.wait_for(lambda: self.page.element('monitor-open').is_enabled(), 'Open again')

    def test_monitor_checks_a_chosen_protocol_and_takes_port_errors(self):
        self.page = self.open_page()
        self.open_monitor(baud='2400', protocol='NORTHSTAR')
        self.feed('a', b'ALT 01230\r\x02a=01')
        self.wait_drained('a')
        self.assertTrue(self.js("return fakeSerial.portError('a', 'FramingError')"))
        self.page.wait_for(lambda: any('framing' in t for _, t in self.monitor_rows()), 'the framing error')
        self.feed('a', b'ALT 012')
        self.wait_drained('a')
        self.assertTrue(self.js("return fakeSerial.portError('a', 'ParityError')"))
        self.feed('a', b'#AL +01230T+25D7\r')
        self.wait_drained('a')
        self.page.wait_for(lambda: 'format' in self.monitor_rows()[-1][1], 'the other protocol as an error')
        saved = self.saved_records()
        self.assertEqual([(r['kind'], r['error'], r['protocol']) for r in saved[:-1]],
                         [('sentence', None, 'NORTHSTAR'), ('error', 'framing', 'MICROAIR'),
                          ('error', 'parity', 'NORTHSTAR'), ('error', 'format', 'GARMIN AT')])
        checks = {c['check']: c['held'] for c in saved[-1]['summary']['checks']}
        self.assertTrue(checks['protocol'])
        self.assertIn('checks: protocol held', self.text('monitor-status'))
        self.assertEqual(self.js("return fakeSerial.opens[0].options"),
                         {'baudRate': 2400, 'dataBits': 8, 'parity': 'none', 'stopBits': 1, 'flowControl': 'none'})

    def test_unplugging_mid_sentence_ends_both_and_they_work_again(self):
        self.page = self.open_page()
        self.switch_serial_on()
        self.open_monitor(port='b')
        self.open_sender(port='a', rate=5)
        self.page.wait_for(lambda: len(self.writes('a')) >= 2, 'sentences on the port')
        self.feed('b', b'ALT 01230\rALT 01')
        self.wait_drained('b')
        self.js("fakeSerial.unplug('b'); fakeSerial.unplug('a')")
        self.page.wait_for(lambda: 'hung up' in self.text('monitor-status'), 'the monitor to end')
        self.page.wait_for(lambda: 'unplugged' in self.text('serial-status'), 'the port to close')
        # The sentence in progress is dropped, as tq20-link drops it on a hang-up.
        self.assertEqual([t.split()[1] for _, t in self.monitor_rows()], ['sentence'])
        self.assertIn('sentences 1', self.text('monitor-status'))
        self.assertTrue(self.page.element('monitor-open').is_enabled())
        self.assertTrue(self.page.element('serial-port').is_enabled())
        self.assertFalse(self.page.element('serial-close').is_enabled())
        # The instrument and its log go on.
        lines = len(self.page.log_lines())
        self.page.settle(10)
        self.assertTrue(self.page.running())
        self.page.wait_for(lambda: len(self.page.log_lines()) > lines, 'the log to go on')
        # Plugged in again: each control opens it again.
        written = len(self.writes('a'))
        self.open_sender(port='a', rate=5)
        self.page.wait_for(lambda: len(self.writes('a')) > written, 'sending again')
        self.open_monitor(port='b')
        self.feed('b', b'ALT 01230\r')
        self.page.wait_for(lambda: len(self.monitor_rows()) == 1, 'reading again')

    # ---- Serial Port... ----

    def test_sender_sends_tq20_runs_sentence_at_the_rate(self):
        self.page = self.open_page()
        self.switch_serial_on()
        expected = webtest.run_script(['on'] + SETTLE + [line for key in SERIAL_ON for line in (key, 'frame 3')])
        sentence = list(expected.sentences[-1].encode('latin-1'))
        baud = PROTOCOL_BAUDS[int(expected.state['protocol'])]
        for rate in (1, 4):
            with self.subTest(rate=rate):
                before = len(self.writes('a'))
                self.open_sender(rate=rate)
                seconds = 3.2 if rate == 1 else 2.2
                time.sleep(seconds)
                status = self.text('serial-status')
                writes = self.writes('a')[before:]
                self.page.click('serial-close')
                self.assertIn("USB 0403:6001  %d baud (the protocol's)  8N1  %d/s  sent " % (baud, rate), status)
                self.assertLessEqual(abs(int(status.split()[-1]) - len(writes)), 1)
                self.assertGreaterEqual(len(writes), int(seconds * rate) - 1)
                self.assertLessEqual(len(writes), int(seconds * rate) + 1)
                for w in writes:
                    self.assertEqual(w['bytes'], sentence)
                intervals = [b['t'] - a['t'] for a, b in zip(writes, writes[1:])]
                self.assertAlmostEqual(statistics.median(intervals), 1000 / rate, delta=100 / rate)
                opened = self.js('return fakeSerial.opens[fakeSerial.opens.length - 1].options')
                self.assertEqual(opened['baudRate'], baud)
        # SERIAL OUT's sentences and the monitor on the other end of a
        # loopback: the same altitude.
        self.open_monitor(port='b')
        for w in self.writes('a')[-3:]:
            self.feed('b', w['bytes'])
        self.page.wait_for(lambda: 'alt 0' in self.text('monitor-status'), 'the altitude on the monitor: ' +
                           self.text('monitor-status'))

    def test_sender_stops_with_the_instrument_and_keeps_its_choices(self):
        self.page = self.open_page()
        self.switch_serial_on()
        self.open_sender(rate=10, baud='19200', framing='7E2')
        self.page.wait_for(lambda: len(self.writes('a')) >= 3, 'sentences on the port')
        self.assertEqual(self.js('return fakeSerial.opens[0].options'),
                         {'baudRate': 19200, 'dataBits': 7, 'parity': 'even', 'stopBits': 2, 'flowControl': 'none'})
        self.assertIn('19200 baud  7E2  10/s', self.text('serial-status'))
        self.page.click('power-off')
        self.page.wait_for(lambda: not self.page.running(), 'the instrument off')
        time.sleep(0.3)
        count = len(self.writes('a'))
        time.sleep(0.8)
        self.assertEqual(len(self.writes('a')), count, 'sent while the instrument was off')
        self.page.click('serial-close')
        self.page = self.open_page_keeping()
        self.assertEqual(self.page.element('serial-rate').get_attribute('value'), '10')
        # Read from the closed dialog.
        self.assertEqual(self.page.element('serial-baud').get_attribute('value'), '19200')
        self.assertEqual(self.page.element('serial-framing').get_attribute('value'), '7E2')

    def open_page_keeping(self):
        added = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': FAKE_SERIAL})
        try:
            return webtest.Page(self.driver, self.server.url)
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                        {'identifier': added['identifier']})

    def test_the_protocols_baud_rate_follows_the_protocol(self):
        self.page = self.open_page()
        self.open_sender()
        self.page.wait_for(lambda: '1200 baud' in self.text('serial-status'), 'GARMIN AT\'s rate')
        lines = ['on', 'frame 3', 'set serialOut ON', 'set protocol ZEK', 'frame 240']
        path = os.path.join(self.tmp, 'zek.tq20')
        with open(path, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        self.page.element('script-file').send_keys(path)
        self.page.wait_for(lambda: len(self.writes('a')) >= 2, 'ZEK on the port')
        expected = webtest.run_script(lines)
        writes = self.writes('a')
        self.assertEqual({w['baud'] for w in writes}, {9600})
        self.assertEqual(writes[-1]['bytes'], list(expected.sentences[-1].encode('latin-1')))
        self.assertEqual([o['options']['baudRate'] for o in self.js('return fakeSerial.opens')], [1200, 9600])
        self.assertIn("9600 baud (the protocol's)", self.text('serial-status'))
        self.page.click('serial-close')

    def test_the_ports_sentences_carry_the_faults_as_tq20_runs(self):
        # The faults count each output's own sentences and draw from the same
        # seed: the port's kth sentence is tq20-run's kth line, whatever the
        # passes between two of the port's.
        self.page = self.open_page()
        self.open_sender(rate=10)
        self.page.wait_for(lambda: '10/s' in self.text('serial-status'), 'the port open')
        lines = ['on', 'frame 3', 'set serialOut ON', 'fault checksum every:3', 'fault noise p:0.5',
                 'fault terminator every:5', 'frame 300']
        path = os.path.join(self.tmp, 'faults.tq20')
        with open(path, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        self.page.element('script-file').send_keys(path)
        self.page.wait_for(lambda: len(self.writes('a')) >= 12, 'sentences on the port')
        expected = webtest.run_script(lines)
        writes = [bytes(w['bytes']).decode('latin-1') for w in self.writes('a')]
        self.assertEqual(writes, expected.sentences[:len(writes)])
        self.assertGreater(len(set(writes)), 3, 'the faults left the sentences alone')
        self.page.click('serial-close')

    def test_a_port_that_fails_closes_with_the_reason(self):
        self.page = self.open_page()
        self.switch_serial_on()
        cases = [
            ("fakeSerial.ports.a.failOpen = 'Failed to open serial port.'", 'Cannot open USB 0403:6001: it cannot be opened'),
            ("fakeSerial.choose('')", 'No serial port: no port was chosen'),
        ]
        for setup, message in cases:
            with self.subTest(setup=setup):
                self.js(setup)
                self.page.click('serial-port')
                self.page.click('serial-choose')
                self.page.wait_for(lambda: message in self.text('serial-status'), message + ': ' +
                                   self.text('serial-status'))
                self.assertTrue(self.page.element('serial-port').is_enabled())
                self.js("fakeSerial.ports.a.failOpen = ''; fakeSerial.choose('a')")
        self.open_sender(rate=10)
        self.page.wait_for(lambda: len(self.writes('a')) >= 1, 'a sentence')
        self.js("fakeSerial.ports.a.failWrite = 'Failed to write.'")
        self.page.wait_for(lambda: 'closed: write error' in self.text('serial-status'), 'the write error')
        self.assertTrue(self.page.element('serial-port').is_enabled())
        self.js("fakeSerial.ports.a.failWrite = ''")
        self.open_sender(rate=10)
        written = len(self.writes('a'))
        self.page.wait_for(lambda: len(self.writes('a')) > written, 'sending again after the error')
        self.page.click('serial-close')

    # ---- without the API ----

    def test_without_the_api_both_controls_say_why(self):
        cases = [
            ('delete Navigator.prototype.serial;', 'Chromium-based browser'),
            ("Object.defineProperty(window, 'isSecureContext', {value: false});", 'https or from localhost'),
        ]
        for before, reason in cases:
            with self.subTest(reason=reason):
                self.page = self.open_page(before)
                for control in ('serial-port', 'monitor-open', 'monitor-save'):
                    self.assertFalse(self.page.element(control).is_enabled(), control)
                for line in ('serial-status', 'monitor-status'):
                    self.assertIn(reason, self.text(line))
                    self.assertIn('tq20-sim', self.text(line))
                # The page goes on without them.
                self.page.click('power-on')
                self.page.settle()
                self.assertTrue(self.page.running())
                self.page.click('power-off')


if __name__ == '__main__':
    unittest.main()
