"""A receiver's test against tq20-run at an encoder's pace: the sentences
come over TCP (tq20-run --paced --serial-tcp) and are read with pyserial's
socket:// as a real port would be, with a fault switched on so that the
receiver's checksum handling is exercised too."""

import os
import re
import subprocess
import time
from pathlib import Path

import pytest

serial = pytest.importorskip("serial")  # Debian's python3-serial

RUNNER = os.environ.get("TQ20_RUNNER", "build/bin/tq20-run")
ENCODER = Path(__file__).resolve().parents[2] / "docs" / "encoder.tq20"
GARMIN = re.compile(rb"(#AL ([+-]\d{5})T\+25)([0-9A-F]{2})\r")


@pytest.fixture
def encoder():
    """tq20-run as an encoder on a free TCP port: five sentences a second,
    every fourth with a wrong checksum."""
    if not Path(RUNNER).exists():
        pytest.skip(f"no {RUNNER}")
    proc = subprocess.Popen(
        [RUNNER, "--paced", "--serial-tcp", "0", "--sentence-rate", "5", "--fault", "checksum:every:4",
         str(ENCODER)],
        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    line = proc.stderr.readline().decode()  # "tq20-run: serial output on tcp 127.0.0.1:PORT"
    port = re.search(r"tcp 127\.0\.0\.1:(\d+)", line)
    assert port, line
    yield f"socket://127.0.0.1:{port.group(1)}"
    proc.terminate()
    proc.wait(timeout=10)


def test_receiver_counts_bad_checksums(encoder):
    with serial.serial_for_url(encoder, timeout=0.2) as port:
        data = b""
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            data += port.read(256)
    # Each client gets whole sentences from the one after it connected.
    sentences = [s + b"\r" for s in data.split(b"\r")[:-1]]
    good = bad = 0
    for s in sentences:
        match = GARMIN.fullmatch(s)
        assert match, s
        assert int(match.group(2)) == 2470
        if int(match.group(3), 16) == sum(match.group(1)) % 256:
            good += 1
        else:
            bad += 1
    assert good + bad >= 10
    assert bad == pytest.approx((good + bad) / 4, abs=1)
