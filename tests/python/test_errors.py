# Bad input meets a Python exception that says what was wrong, and leaves
# the instrument as it was.
import math
import os
import signal
import threading
import time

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
# changes nothing; bool is no number.
WRONG_TYPES = [
    (lambda i: setattr(i, "altitude", "1200"), "altitude takes a whole number (int), not str"),
    (lambda i: setattr(i, "altitude", None), "altitude takes a whole number (int), not None"),
    (lambda i: setattr(i, "altitude", True), "altitude takes a whole number (int), not bool"),
    (lambda i: setattr(i, "vsi", [100]), "vsi takes a whole number (int), not list"),
    (lambda i: setattr(i, "vsi", False), "vsi takes a whole number (int), not bool"),
    (lambda i: setattr(i, "sensor", 0), "sensor must be True or False, not 0"),
    (lambda i: setattr(i, "sensor_model", "on"), "sensor_model must be True or False, not 'on'"),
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


# Every member of an object that __init__ never made an instrument.
UNINITIALISED_USES = [
    lambda i: i.on(), lambda i: i.off(), lambda i: i.key("F1"), lambda i: i.frame(), lambda i: i.tick(),
    lambda i: i.altitude, lambda i: setattr(i, "vsi", 0), lambda i: setattr(i, "sensor", True),
    lambda i: i.sensor_model, lambda i: i.running, lambda i: i.state, lambda i: i.sentence,
    lambda i: i.frame_indices, lambda i: i.rgb(), lambda i: i.png("x.png"), lambda i: i.compare("x.png"),
    lambda i: i.write_reference("x.png"), lambda i: i.replay("x.igc"), lambda i: i.replay_off(),
    lambda i: i.replaying, lambda i: i.run("on\n"),
]


@pytest.mark.parametrize("use", UNINITIALISED_USES)
def test_an_uninitialised_instrument_says_so(use):
    inst = tq20.Instrument.__new__(tq20.Instrument)
    with pytest.raises(TypeError, match=r"never initialised: make one with tq20\.Instrument\(\)"):
        use(inst)
    assert repr(inst) == "<tq20.Instrument, never initialised>"


@pytest.mark.parametrize("call,error,message", [
    (lambda i: i.key("F1\nPUSH"), ValueError, r"unknown key: F1\x0APUSH (F1, F2, PUSH, UP or DOWN)"),
    (lambda i: setattr(i, "sensor", None), TypeError, "sensor must be True or False, not None"),
    (lambda i: setattr(i, "sensor_model", 1), TypeError, "sensor_model must be True or False, not 1"),
    (lambda i: i.frame(100_000_001), ValueError, "frame count must be at most 100000000: 100000001"),
    (lambda i: i.tick(2**63 - 1), ValueError, "tick count must be at most 100000000: 9223372036854775807"),
    (lambda i: i.run("on\npng out/a\0b.png\n"), ValueError, r"line 2: a NUL byte in the path for png: out/a\x00b.png"),
])
def test_bad_arguments_are_refused_whole(call, error, message):
    inst = tq20.Instrument()
    inst.on()
    with pytest.raises(error) as raised:
        call(inst)
    assert str(raised.value) == message
    assert inst.sensor is True and inst.sensor_model is False


def test_switches_take_numpy_bools():
    inst = tq20.Instrument()
    inst.sensor = numpy.bool_(False)
    assert inst.sensor is False


# Calls that wait for a FIFO's other end or run for long stop on Ctrl+C with
# KeyboardInterrupt, the passes and ticks done staying done.
LONG_CALLS = [
    ("png", lambda i, fifo: i.png(fifo)),
    ("write_reference", lambda i, fifo: i.write_reference(fifo)),
    ("replay", lambda i, fifo: i.replay(fifo)),
    ("run replay", lambda i, fifo: i.run(f"on\nreplay {fifo}\n")),
    ("run png", lambda i, fifo: i.run(f"on\nframe\npng {fifo}\n")),
    ("frame", lambda i, fifo: i.frame(100_000_000)),
    ("tick", lambda i, fifo: i.tick(100_000_000)),
    ("run frame", lambda i, fifo: i.run("on\nframe 100000000\n")),
]


@pytest.mark.parametrize("name,call", LONG_CALLS, ids=[name for name, _ in LONG_CALLS])
def test_ctrl_c_stops_a_long_call(tmp_path, name, call):
    fifo = tmp_path / "nobody.fifo"
    os.mkfifo(fifo)
    inst = tq20.Instrument()
    inst.on()
    inst.frame()
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call(inst, str(fifo))
    finally:
        timer.cancel()
    assert time.monotonic() - started < 1.3
