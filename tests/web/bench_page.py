"""Passes per second of the web page's loop in headless Chromium, TAPE face.

The loop makes one pass per displayed frame, so the target is the display's
frame rate (60 a second): every frame the browser shows must carry a pass.
Printed for the TAPE face with serial output off and on, and on with the
sentences going out on a serial port at 10 a second into the Link Monitor
through a loopback (a fake port at the Web Serial API, fake_serial.js),
measured in one run:
  passes/s          passes of the loop per second of the page's clock
  frames/s          animation frames the browser ran in the same time
  ratio             passes / frames (1.00: no frame without its pass)
  script ms/pass    main-thread script time per pass (Chromium's own
                    ScriptDuration, wall-clock time, so it grows when other
                    programs take the processor)
  cpu ms/pass       processor time of every Chromium process per pass: the
                    page's whole cost, script, layout, painting and
                    compositing, whatever else the machine runs
Checks nothing but that the loop ran. TQ20_BENCH_MS sets the time of each
measurement (default 8000 ms, after a warm-up of a quarter of it), as for the
window's benchmark. Run by `ctest -L bench`, or by hand:
  TQ20_WEB_DIR=build-web/site TQ20_RUNNER=build/bin/tq20-run /usr/bin/python3 tests/web/bench_page.py
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webtest  # noqa: E402

MEASURE_SECONDS = int(os.environ.get('TQ20_BENCH_MS') or 8000) / 1000
WARM_UP_SECONDS = MEASURE_SECONDS / 4
FRAME_TARGET = 60

# SERIAL OUT on through the instrument's menus, as a user switches it.
SERIAL_ON_KEYS = ['key-push', 'key-push', 'key-anticlockwise', 'key-push', 'key-clockwise',
                  'key-push', 'key-f1', 'key-f1']

# Counts animation frames independently of the page, from the next frame on.
FRAME_COUNTER = '''
  window.benchFrames = 0;
  const count = () => { window.benchFrames++; window.requestAnimationFrame(count); };
  window.requestAnimationFrame(count);'''


def processor_seconds(root_pid):
    """Processor seconds used so far by a process and all its descendants."""
    children = {}
    jiffies = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                stat = f.read()
        except OSError:
            continue  # ended meanwhile
        # The command name may hold blanks; the fields after it do not.
        # After it: state, ppid, ..., utime (11th), stime (12th).
        fields = stat[stat.rindex(')') + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
        jiffies[int(entry)] = int(fields[11]) + int(fields[12])
    total = 0
    pending = [root_pid]
    while pending:
        pid = pending.pop()
        total += jiffies.get(pid, 0)
        pending.extend(children.get(pid, []))
    return total / os.sysconf('SC_CLK_TCK')


def script_seconds(driver):
    metrics = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
    return {m['name']: m['value'] for m in metrics}['ScriptDuration']


def measure(page, label):
    driver = page.driver
    time.sleep(WARM_UP_SECONDS)
    start = driver.execute_script(
        'return [window.tq20Page.passes, window.benchFrames, performance.now()]')
    browser = driver.service.process.pid
    script_start = script_seconds(driver)
    cpu_start = processor_seconds(browser)
    time.sleep(MEASURE_SECONDS)
    end = driver.execute_script(
        'return [window.tq20Page.passes, window.benchFrames, performance.now()]')
    script_end = script_seconds(driver)
    cpu_end = processor_seconds(browser)
    seconds = (end[2] - start[2]) / 1000
    passes = end[0] - start[0]
    frames = end[1] - start[1]
    if passes == 0:
        raise AssertionError(label + ': the loop made no pass')
    script_ms = (script_end - script_start) * 1000 / passes
    cpu_ms = (cpu_end - cpu_start) * 1000 / passes
    print(f'{label:28s} {passes / seconds:5.1f} passes/s {frames / seconds:5.1f} frames/s '
          f'ratio {passes / max(frames, 1):.3f}  script {script_ms:.2f} ms/pass  '
          f'cpu {cpu_ms:.2f} ms/pass  (target {FRAME_TARGET} passes/s)', flush=True)


FAKE_SERIAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fake_serial.js')


def main():
    server = webtest.StaticServer(webtest.web_dir())
    driver = webtest.start_browser()
    try:
        driver.execute_cdp_cmd('Performance.enable', {})
        with open(FAKE_SERIAL) as f:
            driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': f.read()})
        # Twice each, interleaved, on a freshly loaded page: the machine's
        # other work shows as a difference between the rounds.
        for round_number in (1, 2):
            page = webtest.Page(driver, server.url)
            driver.execute_script(FRAME_COUNTER)
            page.click('power-on')
            measure(page, f'TAPE face, serial off ({round_number})')
            for key in SERIAL_ON_KEYS:
                page.click(key)
                page.settle()
            if not page.log_lines():
                raise AssertionError('serial output did not come on')
            measure(page, f'TAPE face, serial on ({round_number})')
            driver.execute_script("fakeSerial.loop('a', 'b'); fakeSerial.choose('b')")
            page.click('monitor-open')
            driver.execute_script("fakeSerial.choose('a')")
            page.click('serial-port')
            rate = page.element('serial-rate')
            rate.clear()
            rate.send_keys('10')
            page.click('serial-choose')
            page.wait_for(lambda: 'sentences 5' in page.element('monitor-status').text, 'sentences on the monitor')
            measure(page, f'port and monitor, 10/s ({round_number})')
            page.click('serial-close')
            page.click('monitor-close')
        print(f'load average over the last 5 minutes: {os.getloadavg()[1]:.1f} '
              f'on {os.cpu_count()} processors')
    finally:
        webtest.stop_browser(driver)
        server.close()


if __name__ == '__main__':
    main()
