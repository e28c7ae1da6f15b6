"""Two instruments side by side with different settings: one left on its
defaults (TAPE face, feet), one set by its keys to the CLASSIC face in metres.
They share nothing, so both follow the same climb each in its own way."""

import numpy

import tq20
from panel import open_altitude_setup, press


def test_two_instruments():
    tape, classic = tq20.Instrument(), tq20.Instrument()
    for inst in (tape, classic):
        inst.on()
        inst.frame()
    open_altitude_setup(classic)
    press(classic, "PUSH", "DOWN", "PUSH")       # STYLE: TAPE -> CLASSIC
    press(classic, "UP", "PUSH", "UP", "PUSH")   # ALTITUDE UNIT: feet -> metres
    press(classic, "F1", "F1")                   # back to the main screen
    assert classic.state["currentScreen"] == "mainScreen"

    frames = []
    for altitude in (0, 2000, 4000):
        for inst in (tape, classic):
            inst.altitude = altitude
            inst.vsi = 1000
            inst.frame()
        assert tape.state["altitude"] == classic.state["altitude"] == altitude
        # The two screens side by side, as one picture of 320 x 128.
        frames.append(numpy.hstack([numpy.asarray(tape.frame_indices), numpy.asarray(classic.frame_indices)]))

    assert (tape.state["displayStyle"], tape.state["altitudeUnit"]) == (2, 0)
    assert (classic.state["displayStyle"], classic.state["altitudeUnit"]) == (0, 1)
    for picture in frames:
        assert picture.shape == (128, 320)
        assert not numpy.array_equal(picture[:, :160], picture[:, 160:])
    # Each face moves with the climb.
    assert not numpy.array_equal(frames[0], frames[2])
