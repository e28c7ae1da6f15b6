# Bad input meets a Python exception that says what was wrong, and leaves
# the instrument as it was.
import math
import os

import numpy
import pytest

import tq20

RANGE_ERRORS = [
    ("altitude", -1, "altitude out of range (0..65535): -1"),
    ("altitude", 65536, "altitude out of range (0..65535): 65536"),
    ("altitude", 65536.0, "altitude out of range (0..65535): 65536.0"),
    ("altitude", 2**64, "altitude out of range (0..65535): 18446744073709551616"),
    ("vsi", 6001, "vertical speed out of range (-6000..6000): 6001"),
    # Whole numbers only, as the script's `alt 12.5` is refused: never rounded.
    ("altitude", 12.5, "altitude must be a whole number: 12.5"),
    ("altitude", 1234.6, "altitude must be a whole number: 1234.6"),
    ("altitude", math.nan, "altitude must be a whole number: nan"),
    ("vsi", -6000.5, "vertical speed must be a whole number: -6000.5"),
    ("vsi", 0.25, "vertical speed must be a whole number: 0.25"),
    ("vsi", math.inf, "vertical speed must be a whole number: inf"),
]


@pytest.mark.parametrize("name,value,message", RANGE_ERRORS)
def test_slider_out_of_range(name, value, message):
    inst = tq20.Instrument()
    setattr(inst, name, 100)
    with pytest.raises(ValueError) as error:
        setattr(inst, name, value)
    assert str(error.value) == message
    assert getattr(inst, name) == 100


@pytest.mark.parametrize("name,value,kept", [
    ("altitude", 0, 0), ("altitude", 65535, 65535), ("altitude", 1234.0, 1234),
    ("altitude", numpy.int64(4321), 4321), ("altitude", numpy.float64(77.0), 77),
    ("vsi", -6000, -6000), ("vsi", 6000, 6000), ("vsi", -300.0, -300),
])
def test_slider_in_range(name, value, kept):
    inst = tq20.Instrument()
    setattr(inst, name, value)
    assert getattr(inst, name) == kept
    inst.on()
    inst.frame()
    assert inst.state["altitude" if name == "altitude" else "vsiFpm"] == kept


def test_script_takes_what_the_property_takes():
    for text, value in (("alt 12.5", 12.5), ("alt 1234.6", 1234.6)):
        with pytest.raises(ValueError):
            tq20.Instrument().run(text + "\n")
        with pytest.raises(ValueError):
            tq20.Instrument().altitude = value


# A wrong type names the property or argument and the type it takes, and
# changes nothing; bool is no number and a number no bool.
WRONG_TYPES = [
    (lambda i: setattr(i, "altitude", "1200"), "altitude takes a whole number (int), not str"),
    (lambda i: setattr(i, "altitude", None), "altitude takes a whole number (int), not None"),
    (lambda i: setattr(i, "altitude", True), "altitude takes a whole number (int), not bool"),
    (lambda i: setattr(i, "vsi", [100]), "vsi takes a whole number (int), not list"),
    (lambda i: setattr(i, "vsi", False), "vsi takes a whole number (int), not bool"),
    (lambda i: setattr(i, "sensor", 0), "sensor takes True or False (bool), not int"),
    (lambda i: setattr(i, "sensor", None), "sensor takes True or False (bool), not None"),
    (lambda i: setattr(i, "sensor_model", "on"), "sensor_model takes True or False (bool), not str"),
    (lambda i: setattr(i, "sensor_model", 1.0), "sensor_model takes True or False (bool), not float"),
    (lambda i: i.frame("2"), "frame(n) takes a whole number (int), not str"),
    (lambda i: i.frame(True), "frame(n) takes a whole number (int), not bool"),
    (lambda i: i.tick(None), "tick(n) takes a whole number (int), not None"),
    (lambda i: i.png("x.png", scale="2"), "png(scale) takes a whole number (int), not str"),
    (lambda i: i.run("on\n", scale=None), "run(scale) takes a whole number (int), not None"),
    (lambda i: i.replay("x.igc", "2"), "replay(speed) takes a number (int or float), not str"),
    (lambda i: i.replay("x.igc", True), "replay(speed) takes a number (int or float), not bool"),
    (lambda i: i.replay("x.igc", None), "replay(speed) takes a number (int or float), not None"),
]


@pytest.mark.parametrize("call,message", WRONG_TYPES)
def test_wrong_types(call, message):
    inst = tq20.Instrument()
    inst.on()
    inst.frame()
    before = (inst.altitude, inst.vsi, inst.sensor, inst.sensor_model, inst.state)
    with pytest.raises(TypeError) as raised:
        call(inst)
    assert str(raised.value) == message
    assert (inst.altitude, inst.vsi, inst.sensor, inst.sensor_model, inst.state) == before


@pytest.mark.parametrize("name,value,kept", [
    ("sensor", False, False), ("sensor", numpy.bool_(False), False),
    ("sensor_model", True, True), ("sensor_model", numpy.array([3]) > 2, None),
])
def test_switches(name, value, kept):
    inst = tq20.Instrument()
    if kept is None:  # an array is no bool, even of one element
        with pytest.raises(TypeError, match=f"{name} takes True or False"):
            setattr(inst, name, value)
        return
    setattr(inst, name, value)
    assert getattr(inst, name) is kept


def test_ranges_exported():
    assert tq20.ALTITUDE_RANGE == (0, 65535)
    assert tq20.VSI_RANGE == (-6000, 6000)
    assert tq20.KEYS == ("F1", "F2", "PUSH", "UP", "DOWN")


def test_keys():
    inst = tq20.Instrument()
    inst.on()
    inst.frame()
    with pytest.raises(ValueError, match=r"unknown key: LEFT \(F1, F2, PUSH, UP or DOWN\)"):
        inst.key("LEFT")
    assert inst.key("PUSH") is True
    assert inst.key("UP") is False  # one pending at a time
    inst.frame()
    assert inst.state["currentScreen"] == "mainMenuScreen"
    assert inst.key("UP") is True


@pytest.mark.parametrize("call,error,message", [
    (lambda i: i.frame(0), ValueError, "frame count must be at least 1: 0"),
    (lambda i: i.tick(-3), ValueError, "tick count must be at least 1: -3"),
    (lambda i: i.frame(2.5), ValueError, "frame count must be a whole number: 2.5"),
    (lambda i: i.tick(-10**30), ValueError, "tick count must be at least 1: -10000"),
    (lambda i: i.png("x.png", scale=1.5), ValueError, "scale must be a whole number: 1.5"),
    (lambda i: i.png("x.png", scale=2**70), ValueError, "scale must be 1..8: 1180591620717411303424"),
    (lambda i: i.png("x.png", scale=0), ValueError, "scale must be 1..8: 0"),
    (lambda i: i.png("x.png", scale=9), ValueError, "scale must be 1..8: 9"),
    (lambda i: i.run("on\n", scale=9), ValueError, "scale must be 1..8: 9"),
    (lambda i: i.replay("/no/such/log.igc"), OSError, "cannot read /no/such/log.igc"),
    (lambda i: i.png("/no/such/dir/x.png"), OSError, "cannot write /no/such/dir/x.png"),
    (lambda i: i.compare("/no/such/ref.png"), OSError, "cannot read /no/such/ref.png"),
])
def test_bad_calls(call, error, message):
    inst = tq20.Instrument()
    inst.on()
    with pytest.raises(error) as raised:
        call(inst)
    assert str(raised.value).startswith(message)


def test_frame_while_off():
    inst = tq20.Instrument()
    with pytest.raises(RuntimeError, match="off"):
        inst.frame()
    inst.on()
    inst.frame()
    inst.off()
    with pytest.raises(RuntimeError):
        inst.frame()


def test_replay_errors(tmp_path):
    no_fix = tmp_path / "nofix.igc"
    no_fix.write_text("AXXX recorder\nHFDTE010120\n")
    inst = tq20.Instrument()
    inst.on()
    with pytest.raises(ValueError, match="fix"):
        inst.replay(no_fix)
    assert not inst.replaying
    good = tmp_path / "good.igc"
    good.write_text("B1200005100000N00600000EA0030000300\nB1200105100000N00600000EA0060000600\n")
    for speed in (0, -1, math.nan, 10**400):
        with pytest.raises(ValueError, match="replay speed"):
            inst.replay(good, speed)
    inst.replay(good)
    assert inst.replaying
    inst.tick(5)
    inst.frame()
    assert inst.state["altitude"] > 0
    inst.replay_off()
    assert not inst.replaying


@pytest.mark.parametrize("script,error,message", [
    ("on\nfly\n", ValueError, "line 2: unknown command: fly"),
    ("on\nalt 70000\n", ValueError, "line 2: altitude out of range (0..65535): 70000"),
    ("frame\n", ValueError, "line 1: frame while the instrument is off (use on first)"),
    ("on\nframe\nexpect currentScreen mainMenuScreen\n", AssertionError,
     "line 3: currentScreen is mainScreen, expected mainMenuScreen"),
    ('on\nframe\nexpect-serial "ALT"\n', AssertionError,
     'line 3: the last pass sent no serial sentence, expected "ALT"'),
    ("on\nreplay /no/such.igc\n", OSError, "line 2: cannot read /no/such.igc"),
    ("on\nframe\ncompare /no/such.png\n", OSError, "line 3: cannot read /no/such.png"),
])
def test_run_errors(script, error, message):
    inst = tq20.Instrument()
    with pytest.raises(error) as raised:
        inst.run(script)
    assert str(raised.value).startswith(message)


def test_run_prints_state(capsys):
    tq20.Instrument().run("on\nframe\nstate\n")
    out = capsys.readouterr().out
    assert "currentScreen=mainScreen\n" in out


def test_state_never_shows_the_code():
    inst = tq20.Instrument()
    inst.on()
    inst.frame()
    # The lock's own fields are what the menus show, never the code itself.
    assert {n for n in inst.state if "code" in n.lower()} == {"encoderAltitude", "codeDigits", "codeScratch"}
    assert isinstance(inst.state["baroSetting"], int)
    assert isinstance(inst.state["sensorTemp"], float)
    assert isinstance(inst.state["currentScreen"], str)


def test_sentence_before_and_after_serial():
    inst = tq20.Instrument()
    inst.on()
    assert inst.sentence is None
    assert inst.frame() == b""
    assert inst.sentence is None


def test_frame_indices_view():
    inst = tq20.Instrument()
    inst.on()
    view = inst.frame_indices
    assert view.readonly and view.shape == (128, 160) and view.format == "B"
    with pytest.raises(TypeError):
        view[0, 0] = 1
    array = numpy.asarray(view)
    assert not array.flags.writeable
    assert array.max() == 0  # no pass yet
    inst.frame()
    # The same memory: the array sees the pass without being taken again.
    assert array.max() == 229 and numpy.array_equal(array, numpy.asarray(inst.frame_indices))
    del inst
    assert array.max() == 229  # the view keeps its instrument


def test_rgb_follows_indices():
    inst = tq20.Instrument()
    inst.on()
    inst.frame()
    rgb = numpy.frombuffer(inst.rgb(), dtype=numpy.uint8).reshape(128, 160, 3)
    indices = numpy.asarray(inst.frame_indices)
    assert (rgb[indices == 0] == 0).all()
    assert (rgb[indices == 15] == 255).all()
    assert (rgb[indices == 229] == 0x70).all()
    assert (indices == 15).any() and (indices == 229).any()


def test_instruments_are_independent():
    a, b = tq20.Instrument(), tq20.Instrument()
    a.on()
    b.on()
    a.altitude = 5000
    a.key("PUSH")
    a.frame(2)
    b.frame(2)
    assert a.state["currentScreen"] == "mainMenuScreen" and b.state["currentScreen"] == "mainScreen"
    assert b.altitude == 0
    assert bytes(a.frame_indices) != bytes(b.frame_indices)
