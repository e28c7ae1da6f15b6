"""Checking a sender through a pseudo-terminal, as a receiver's test would
check a real encoder on a serial adapter: the instrument sends ZEK sentences
into one end, pyserial reads the other at 1200 baud, and tq20.LinkChecker says
whether protocol, altitude and errors hold. Replace the pseudo-terminal's path
with /dev/ttyUSB0 to check real hardware."""

import os
import threading
import time

import pytest

import tq20
from panel import open_altitude_setup, press, switch_serial_on

serial = pytest.importorskip("serial", reason="pyserial (Debian's python3-serial) is not installed")


@pytest.fixture
def pseudo_terminal():
    """A pseudo-terminal: the sender writes the controlling end, pyserial opens
    the other by its path, as it would a USB adapter."""
    sender, receiver = os.openpty()
    yield sender, os.ttyname(receiver)
    os.close(sender)
    os.close(receiver)


def zek_sender(inst: tq20.Instrument, test_altitude_steps: int = 0) -> None:
    """SERIAL OUT on, PROT on ZEK; with steps, the encoder test that many
    altitudes up from -1000."""
    inst.on()
    inst.frame()
    open_altitude_setup(inst)
    switch_serial_on(inst)
    press(inst, "UP", "PUSH", "DOWN", "DOWN", "PUSH")  # PROT: GARMIN AT, MICROAIR, ZEK
    assert inst.state["protocol"] == 4
    if test_altitude_steps:
        press(inst, "UP", "PUSH", "PUSH", *["UP"] * test_altitude_steps)  # TEST ALT ENCODER


def send(fd: int, inst: tq20.Instrument, count: int, period: float) -> None:
    for _ in range(count):
        os.write(fd, inst.frame())
        time.sleep(period)


def read_for(port, checker: tq20.LinkChecker, seconds: float) -> None:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        checker.feed(port.read(64), time.monotonic())


def test_the_sender_checks_out_through_the_port(pseudo_terminal):
    sender, path = pseudo_terminal
    inst = tq20.Instrument()
    zek_sender(inst, test_altitude_steps=6)  # the encoder test at 2800 ft
    checker = tq20.LinkChecker(expect_protocol="ZEK", expect_altitude=2800, expect_rate=10)
    with serial.Serial(path, 1200, timeout=0.05) as port:
        writer = threading.Thread(target=send, args=(sender, inst, 10, 0.1))
        writer.start()
        read_for(port, checker, 1.5)
        writer.join()
    checker.check()
    summary = checker.summary
    assert summary["sentences"] == 10
    assert summary["altitude"]["last"] == 2800


def test_a_wrong_expectation_names_the_sentence(pseudo_terminal):
    sender, path = pseudo_terminal
    inst = tq20.Instrument()
    zek_sender(inst)
    checker = tq20.LinkChecker(expect_altitude=2000)
    with serial.Serial(path, 1200, timeout=0.05) as port:
        send(sender, inst, 3, 0)
        read_for(port, checker, 0.5)
    with pytest.raises(AssertionError, match=r'no sentence reads 2000 ft \+- 0; the first: sentence 1 at byte 0 '
                                             r'"ALT\+00000C\+00000L1013\+0000XAE\\r" reads 0 ft'):
        checker.check()
