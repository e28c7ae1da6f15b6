"""A screen test: the main screen at a given altitude and climb, compared
pixel for pixel with a golden picture. On a mismatch the test names the first
wrong pixel and leaves NAME.actual.png and NAME.diff.png beside the golden one;
pytest --tq20-update-golden writes the golden pictures anew."""

from pathlib import Path

from tq20.pytest_plugin import assert_frame

GOLDEN = Path(__file__).parent / "golden"


def test_tape_face_climbing(instrument):
    instrument.altitude = 1234
    instrument.vsi = 1500
    instrument.frame()
    assert_frame(instrument, GOLDEN / "tape_1234_climb.png")


def test_sensor_failure(instrument):
    instrument.sensor = False
    instrument.frame(2)
    assert_frame(instrument, GOLDEN / "sensor_failure.png")
