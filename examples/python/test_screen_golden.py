"""A screen test: the main screen at a given altitude and climb, compared
pixel for pixel with a golden picture. On a mismatch the test names the first
wrong pixel and leaves NAME.actual.png and NAME.diff.png beside the golden one;
pytest --tq20-update-golden writes the golden pictures anew, and
pytest --tq20-report DIR puts every comparison on one page. The references'
paths are taken from this file's folder, wherever pytest runs."""

from tq20.pytest_plugin import assert_frame


def test_tape_face_climbing(instrument):
    instrument.altitude = 1234
    instrument.vsi = 1500
    instrument.frame()
    assert_frame(instrument, "golden/tape_1234_climb.png")


def test_sensor_failure(instrument):
    instrument.sensor = False
    instrument.frame(2)
    assert_frame(instrument, "golden/sensor_failure.png")
