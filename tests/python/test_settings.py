# Instrument.settings: the settings by the names tq20-run's `state` prints,
# options by their names, changed as `set` changes them.
import collections.abc

import pytest

import tq20
from conftest import run_runner


@pytest.fixture
def inst():
    i = tq20.Instrument()
    i.on()
    i.frame()
    return i


def test_the_mapping_has_the_settings_of_state_by_the_same_names(inst):
    settings = inst.settings
    assert isinstance(settings, collections.abc.MutableMapping)
    state = inst.state
    assert list(settings) == [name for name in state if name in settings]
    assert "securityCode" not in settings and "securityCode" not in state
    assert len(settings) == 16
    for name, value in settings.items():
        if isinstance(value, int):
            assert value == state[name], name
        else:
            assert isinstance(value, str), name
    assert dict(settings)["protocol"] == "GARMIN AT"
    assert settings["displayStyle"] == "TAPE" and settings["vsiCal"] == 100


@pytest.mark.parametrize(
    "name, value, reads, number",
    [
        ("protocol", "ZEK", "ZEK", 4),
        ("protocol", "garmin at", "GARMIN AT", 0),
        ("protocol", 3, "TRIMBLE", 3),
        ("serialOut", True, "ON", 1),
        ("serialOut", "on", "ON", 1),
        ("pressureUnit", '"hg', '"Hg', 1),
        ("backlight", 40, 40, 40),
        ("altCal", -125, -125, -125),
    ],
)
def test_assignment_takes_a_number_or_a_name(inst, name, value, reads, number):
    inst.settings[name] = value
    assert inst.settings[name] == reads
    assert inst.state[name] == number


def test_names_follow_the_unit(inst):
    inst.settings["altitudeUnit"] = "m"
    assert inst.settings["resolution"] == "1m"
    inst.settings["resolution"] = "25M"
    assert inst.settings["resolution"] == "25m"
    with pytest.raises(ValueError, match=r"unknown resolution: 10ft \(1m, 10m, 25m, 50m\)"):
        inst.settings["resolution"] = "10ft"


@pytest.mark.parametrize(
    "name, value, error, message",
    [
        ("protocol", "ZAK", ValueError, r"unknown protocol: ZAK \(GARMIN AT, MAGELLAN, NORTHSTAR, TRIMBLE, ZEK, MICROAIR\)"),
        ("backlight", 45, ValueError, r"backlight out of range \(10\.\.100 in steps of 10\): 45"),
        ("vsiCal", 2**70, ValueError, r"vsiCal out of range \(50\.\.150\)"),
        ("vsiCal", 1.5, TypeError, r"vsiCal takes a number or a name, not float"),
        ("securityCode", 1, KeyError, r"securityCode"),
        ("speed", 1, KeyError, r"speed"),
    ],
)
def test_a_value_the_setting_cannot_hold_is_refused_and_changes_nothing(inst, name, value, error, message):
    before = inst.state
    with pytest.raises(error, match=message):
        inst.settings[name] = value
    assert inst.state == before


def test_no_setting_changes_while_off_and_none_is_removed():
    inst = tq20.Instrument()
    with pytest.raises(RuntimeError, match=r"while the instrument is off"):
        inst.settings["protocol"] = "ZEK"
    assert inst.settings["protocol"] == "GARMIN AT"
    with pytest.raises(KeyError):
        inst.settings["altitude"]
    inst.on()
    with pytest.raises(TypeError):
        del inst.settings["protocol"]


# The mapping and tq20-run's set give the same sentences and the same frame.
def test_settings_and_set_give_what_the_runner_gives(inst, runner, tmp_path):
    inst.settings["protocol"] = "ZEK"
    inst.settings["serialOut"] = "on"
    inst.settings["displayStyle"] = "CLASSIC"
    sentences = inst.frame(2)
    raw = tmp_path / "runner.raw"
    serial = tmp_path / "runner.serial"
    script = ("on\nframe\nset protocol ZEK\nset serialOut on\nset displayStyle CLASSIC\nframe 2\n"
              f"expect protocol ZEK\nraw {raw}\n")
    done = run_runner(runner, script, "--serial", str(serial))
    assert done.returncode == 0, done.stderr.decode()
    assert sentences == serial.read_bytes().replace(b"\n", b"")
    assert bytes(inst.frame_indices) == raw.read_bytes()
    assert sentences.startswith(b"ALT+")
