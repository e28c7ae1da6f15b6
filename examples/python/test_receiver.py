"""A receiver test: switch the serial output on with the keys, then check the
sentence of each of the six protocols as a receiver would decode it, at the
instrument's own altitude and through the encoder test's altitudes."""

import re

import pytest

import tq20
from panel import open_altitude_setup, press, switch_serial_on

PROTOCOLS = ["GARMIN AT", "MAGELLAN", "NORTHSTAR", "TRIMBLE", "ZEK", "MICROAIR"]
TEST_ALTITUDES = [-1000, -900, -700, -400, -200, 800, 2800, 6800, 14800, 30800]

# What a receiver expects on the wire: the altitude field, and for three of
# the protocols a checksum (two hex digits: the byte sum of what precedes it).
FORMATS = {
    "GARMIN AT": rb"(#AL ([+-]\d{5,})T\+25)([0-9A-F]{2})\r",
    "MAGELLAN": rb"(\$ZEK([+-]\d{5,})T\+25)([0-9A-F]{2})\r",
    "NORTHSTAR": rb"(ALT (-?\d{4,}))\r",
    "TRIMBLE": rb"(ALT (-?\d{4,}))\r",
    "ZEK": rb"(ALT([+-]\d{5,})C[+-]\d{5,}L1013\+0000X)([0-9A-F]{2})\r",
    "MICROAIR": rb"\x02(a=(-?\d{4,}))\x03",
}


def decode(protocol: str, sentence: bytes) -> int:
    """The altitude a receiver reads from one sentence; checks its checksum."""
    match = re.fullmatch(FORMATS[protocol], sentence)
    assert match, f"{protocol}: not a sentence of this protocol: {sentence!r}"
    if match.lastindex == 3:
        body, checksum = match.group(1), match.group(3)
        assert int(checksum, 16) == sum(body) % 256, f"{protocol}: bad checksum in {sentence!r}"
    return int(match.group(2))


@pytest.fixture
def receiver_setup(instrument):
    """Serial output on, cursor on the PROT row of ALTITUDE SETUP."""
    instrument.altitude = 3500
    instrument.frame()
    open_altitude_setup(instrument)
    switch_serial_on(instrument)
    press(instrument, "UP")
    return instrument


def choose_protocol(inst: tq20.Instrument, index: int) -> None:
    while inst.state["protocol"] != index:
        press(inst, "PUSH", "UP", "PUSH")  # edit the row, next protocol, done


@pytest.mark.parametrize("index,protocol", list(enumerate(PROTOCOLS)))
def test_sentence_at_the_encoder_altitude(receiver_setup, index, protocol):
    inst = receiver_setup
    choose_protocol(inst, index)
    sent = inst.frame()
    assert sent == inst.sentence
    # The simulator feeds no encoder: the receiver reads 0 whatever the slider shows.
    assert decode(protocol, sent) == inst.state["encoderAltitude"] == 0


@pytest.mark.parametrize("index,protocol", list(enumerate(PROTOCOLS)))
def test_encoder_test_altitudes(receiver_setup, index, protocol):
    inst = receiver_setup
    choose_protocol(inst, index)
    press(inst, "UP", "PUSH", "PUSH")  # TEST ALT ENCODER, warning, start
    assert inst.state["currentScreen"] == "testAltitudeScreen"
    received = []
    for _ in TEST_ALTITUDES:
        received.append(decode(protocol, inst.frame()))
        press(inst, "UP")
    assert received == TEST_ALTITUDES
    # F1 ends the test; the sentence after it carries the encoder altitude again.
    press(inst, "F1")
    assert decode(protocol, inst.frame()) == 0
