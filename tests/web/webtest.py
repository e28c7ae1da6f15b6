"""Helpers of the web page's browser tests and benchmark: a static server for
the built folder, headless Chromium through Selenium, tq20-run for the
reference frames, and a small PNG reader and writer for the pictures.

Settings come from the environment, as ctest passes them:
  TQ20_WEB_DIR       the built page (build-web/site)
  TQ20_RUNNER        tq20-run of a host build
  TQ20_ARTIFACT_DIR  where failures and screenshots are written
"""

import base64
import functools
import http.server
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

LCD_WIDTH = 160
LCD_HEIGHT = 128
WAIT_SECONDS = 30
# Far below the display's rate, for a machine busy with other work.
SLOWEST_PASSES_PER_SECOND = 20
# A key is taken by the pass after the click and the screen it opens is
# drawn by the pass after that; a third is to spare.
PASSES_PER_STEP = 3

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
# As root Chromium needs --no-sandbox; the network flags keep it from
# calling out of a machine that has no network.
CHROMIUM_FLAGS = [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-dev-shm-usage', '--force-device-scale-factor=1', '--force-color-profile=srgb',
    '--window-size=1280,900',
]


def setting(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f'{name} is not set (ctest sets it; see tests/web/CMakeLists.txt)')
    return value


def web_dir():
    path = setting('TQ20_WEB_DIR')
    if not os.path.isfile(os.path.join(path, 'index.html')):
        raise RuntimeError(f'no page in {path}: build it first with ./tq20.sh web')
    return path


def artifact_dir():
    path = os.environ.get('TQ20_ARTIFACT_DIR') or tempfile.gettempdir()
    os.makedirs(path, exist_ok=True)
    return path


# ---- PNG ---------------------------------------------------------------------

# The page's downloads, kept instead of saved: the blob each link points at
# and the name it would be saved under.
CATCH_DOWNLOADS = '''
    window.testDownloads = [];
    const blobs = new Map();
    const create = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = create.call(URL, blob);
      blobs.set(url, blob);
      return url;
    };
    HTMLAnchorElement.prototype.click = function () {
      window.testDownloads.push({ name: this.download, blob: blobs.get(this.href) });
    };'''

READ_DOWNLOAD = '''
    const done = arguments[arguments.length - 1];
    const last = window.testDownloads[window.testDownloads.length - 1];
    const reader = new FileReader();
    reader.onload = () => done([last.name, last.blob.type, reader.result.slice(reader.result.indexOf(',') + 1)]);
    reader.onerror = () => done(null);
    reader.readAsDataURL(last.blob);'''


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    """Width, height and the RGB bytes of an 8-bit RGB, RGBA or palette PNG
    without interlacing, as libpng and Chromium write them."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    pos = 8
    idat = b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 3, 6) or interlace != 0:
                raise ValueError(f'unsupported PNG: depth {depth}, colour type {colour}')
            channels = {2: 3, 3: 1, 6: 4}[colour]
        elif kind == b'PLTE':
            plte = body
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            predictor = (0, left, up, (left + up) >> 1, _paeth(left, up, corner))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgb = bytearray()
    for line in rows:
        if channels == 3:
            rgb += line
        elif channels == 1:
            for index in line:
                rgb += plte[index * 3:index * 3 + 3]
        else:
            for i in range(0, len(line), 4):
                rgb += line[i:i + 3]
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b''.join(b'\x00' + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw)))
        f.write(chunk(b'IEND', b''))


def first_difference(expected, actual, width):
    """(x, y, expected RGB, actual RGB) of the first differing pixel, or None."""
    for i in range(0, min(len(expected), len(actual)), 3):
        if expected[i:i + 3] != actual[i:i + 3]:
            pixel = i // 3
            return pixel % width, pixel // width, expected[i:i + 3].hex(), actual[i:i + 3].hex()
    return None


# ---- tq20-run ----------------------------------------------------------------

class RunnerFrame:
    """What tq20-run shows after a script: the colour indices, the frame in
    RGB and the sentences written."""

    def __init__(self, indices, rgb, sentences, state):
        self.indices = indices
        self.rgb = rgb
        self.sentences = sentences
        self.state = state  # name=value lines of the script's last "state"


def run_script(lines):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'frame.raw')
        png = os.path.join(tmp, 'frame.png')
        serial = os.path.join(tmp, 'serial.txt')
        script = '\n'.join(list(lines) + [f'raw {raw}', f'png {png}', 'state']) + '\n'
        done = subprocess.run([setting('TQ20_RUNNER'), '--scale', '1', '--serial', serial, '-'],
                              input=script.encode(), capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError('tq20-run failed: ' + done.stderr.decode(errors='replace'))
        with open(raw, 'rb') as f:
            indices = f.read()
        with open(png, 'rb') as f:
            width, height, rgb = read_png(f.read())
        if (width, height) != (LCD_WIDTH, LCD_HEIGHT):
            raise RuntimeError(f'tq20-run wrote a {width} x {height} PNG')
        with open(serial, 'rb') as f:
            sentences = f.read().decode('latin-1').split('\n')[:-1]
        state = dict(line.split('=', 1) for line in done.stdout.decode().splitlines()
                     if '=' in line)
        return RunnerFrame(indices, rgb, sentences, state)


# ---- The page ----------------------------------------------------------------

class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StaticServer:
    """The built folder on a loopback port, as any static web server serves it."""

    def __init__(self, root):
        handler = functools.partial(_QuietHandler, directory=root)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = f'http://127.0.0.1:{self.httpd.server_address[1]}/'

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_browser():
    profile = tempfile.mkdtemp(prefix='tq20-chromium-')
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    options.add_argument('--user-data-dir=' + profile)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.tq20_profile = profile
    return driver


def stop_browser(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.tq20_profile, ignore_errors=True)


class BrowserCase(unittest.TestCase):
    """One browser, one static server of the page and a scratch folder for
    every case of a class; the class names its folder's prefix."""

    scratch_prefix = 'tq20-web-'

    @classmethod
    def setUpClass(cls):
        cls.web_dir = web_dir()
        cls.artifacts = artifact_dir()
        cls.server = StaticServer(cls.web_dir)
        cls.driver = start_browser()
        cls.tmp = tempfile.mkdtemp(prefix=cls.scratch_prefix)

    @classmethod
    def tearDownClass(cls):
        stop_browser(cls.driver)
        cls.server.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)


class Page:
    """The simulator's page in the browser, operated as a user would: clicks
    on its controls, keys, typed values and a chosen file."""

    def __init__(self, driver, url):
        self.driver = driver
        driver.get(url)
        self.wait_for(lambda: driver.execute_script('return window.tq20Page !== undefined'),
                      'the instrument to load: ' + self.status())

    def wait_for(self, condition, what, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                raise AssertionError('timed out waiting for ' + what)
            time.sleep(0.02)

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def status(self):
        return self.element('status-message').text

    def passes(self):
        return self.driver.execute_script('return window.tq20Page.passes')

    def running(self):
        return self.driver.execute_script('return window.tq20Page.running')

    def settle(self, passes=PASSES_PER_STEP):
        """Waits until the loop has made the given number of passes more."""
        target = self.passes() + passes
        self.wait_for(lambda: self.passes() >= target, f'{passes} passes of the loop',
                      WAIT_SECONDS + passes / SLOWEST_PASSES_PER_SECOND)

    def click(self, element_id):
        self.element(element_id).click()

    def press(self, key):
        # Keys go to the page body, as a user types with no field focused.
        self.driver.find_element(By.TAG_NAME, 'body').send_keys(key)

    def type_value(self, element_id, text):
        """Replaces a field's text and presses Enter."""
        field = self.element(element_id)
        field.send_keys(Keys.CONTROL, 'a')
        field.send_keys(Keys.DELETE)
        field.send_keys(text + Keys.ENTER)

    def canvas_rgb(self):
        """The canvas's pixels as RGB bytes, row by row."""
        encoded = self.driver.execute_script('''
            const canvas = document.getElementById('lcd');
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let text = '';
            for (let i = 0; i < data.length; i += 4)
              text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
            return [canvas.width, canvas.height, btoa(text)];''')
        width, height, rgb = encoded
        if (width, height) != (LCD_WIDTH, LCD_HEIGHT):
            raise AssertionError(f'the canvas is {width} x {height}')
        return base64.b64decode(rgb)

    def frame_indices(self):
        return bytes(self.driver.execute_script('return window.tq20Page.frameIndices()'))

    def log_lines(self):
        return self.driver.execute_script(
            "return Array.from(document.getElementById('log').children, (row) => row.textContent)")

    def screenshot_png(self, element_id=None):
        if element_id is None:
            return self.driver.get_screenshot_as_png()
        return self.element(element_id).screenshot_as_png
