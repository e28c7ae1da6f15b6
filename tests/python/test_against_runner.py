# The module and tq20-run play the same scripts: the frames and the serial
# sentences must be equal byte for byte. The module is driven twice, through
# its own calls and through run(), so both routes are held to the runner.
from pathlib import Path

import pytest

import tq20
from conftest import run_runner

# Main menu, ALTITUDE SETUP, down to SERIAL OUT, edit, on, done: each key in
# its own passes.
SERIAL_ON = "".join(f"key {k}\nframe 2\n" for k in "PUSH PUSH UP UP UP UP UP PUSH UP PUSH".split())

SCRIPTS = {
    "main screen at 1234 ft climbing": "on\nalt 1234\nvsi 800\nframe 3\n",
    "top of the altitude range, full descent": "on\nalt 65535\nvsi -6000\nframe 2\n",
    "failed sensor": "on\nsensor off\nframe 2\n",
    "sensor model on": "on\nsensor-model on\nalt 4000\nframe 2\ntick 30\nframe 1\n",
    "main menu by keys": "on\nframe\nkey PUSH\nframe 2\nkey DOWN\nframe 2\n",
    "barometric setting up": "on\nframe\nkey UP\nframe\nkey UP\nframe 2\n",
    "altitude setup, serial out on": "on\nalt 2500\nframe\n" + SERIAL_ON + "frame 5\n",
    "blinking over ticks": "on\nframe\nkey PUSH\nframe\nkey PUSH\nframe\nkey PUSH\nframe 1\ntick 25\nframe 3\n",
}


def runner_result(runner, script, tmp_path):
    raw = tmp_path / "runner.raw"
    serial = tmp_path / "runner.serial"
    done = run_runner(runner, script + f"raw {raw}\n", "--serial", str(serial))
    assert done.returncode == 0, done.stderr.decode()
    sentences = serial.read_bytes().split(b"\n")[:-1] if serial.exists() else []
    return raw.read_bytes(), sentences


def drive_by_calls(inst: tq20.Instrument, script: str):
    """Plays a script through the module's own calls; returns the sentences."""
    sentences = []
    for line in script.splitlines():
        words = line.split()
        command, args = words[0], words[1:]
        if command == "on":
            inst.on()
        elif command == "alt":
            inst.altitude = int(args[0])
        elif command == "vsi":
            inst.vsi = int(args[0])
        elif command == "sensor":
            inst.sensor = args[0] == "on"
        elif command == "sensor-model":
            inst.sensor_model = args[0] == "on"
        elif command == "key":
            inst.key(args[0])
        elif command == "frame":
            for _ in range(int(args[0]) if args else 1):
                sent = inst.frame()
                assert sent == (inst.sentence or b"")
                if sent:
                    sentences.append(sent)
        elif command == "tick":
            inst.tick(int(args[0]))
        else:
            raise AssertionError(f"no call for {command}")
    return sentences


@pytest.mark.parametrize("script", SCRIPTS.values(), ids=SCRIPTS.keys())
def test_calls_match_runner(runner, script, tmp_path):
    frame, sentences = runner_result(runner, script, tmp_path)
    inst = tq20.Instrument()
    assert drive_by_calls(inst, script) == sentences
    assert bytes(inst.frame_indices) == frame


@pytest.mark.parametrize("script", SCRIPTS.values(), ids=SCRIPTS.keys())
def test_run_matches_runner(runner, script, tmp_path):
    frame, sentences = runner_result(runner, script, tmp_path)
    inst = tq20.Instrument()
    assert inst.run(script) == b"".join(sentences)
    assert bytes(inst.frame_indices) == frame


def test_serial_script_sends(runner, tmp_path):
    # The table above is only worth its salt if the serial case sends.
    _, sentences = runner_result(runner, SCRIPTS["altitude setup, serial out on"], tmp_path)
    assert len(sentences) >= 5 and sentences[-1].startswith(b"#AL +00000T+25D1\r")


def test_state_matches_runner(runner, tmp_path):
    script = SCRIPTS["altitude setup, serial out on"]
    done = run_runner(runner, script + "state\n")
    printed = dict(line.split("=", 1) for line in done.stdout.decode("latin-1").splitlines() if "=" in line)
    inst = tq20.Instrument()
    drive_by_calls(inst, script)
    state = inst.state
    assert list(state) == list(printed)
    for name, value in state.items():
        if isinstance(value, float):
            assert f"{value:.2f}" == printed[name], name
        elif name == "serialLine":
            assert value == "#AL +00000T+25D1\r"  # the encoder altitude is never fed
            assert printed[name] == '"' + value.replace("\r", "\\r") + '"'
        else:
            assert str(value) == printed[name], name


def test_png_matches_runner(runner, tmp_path):
    script = "on\nalt 777\nframe 2\n"
    for scale in (1, 3):
        ours = tmp_path / f"module{scale}.png"
        theirs = tmp_path / f"runner{scale}.png"
        done = run_runner(runner, script + f"png {theirs}\n", "--scale", str(scale))
        assert done.returncode == 0, done.stderr.decode()
        inst = tq20.Instrument()
        inst.run(script)
        inst.png(ours, scale=scale)
        assert ours.read_bytes() == theirs.read_bytes()
        inst.compare(theirs)


def test_threads_match_one_thread():
    from concurrent.futures import ThreadPoolExecutor

    def play(altitude):
        inst = tq20.Instrument()
        inst.on()
        inst.altitude = altitude
        inst.frame(200)
        return bytes(inst.frame_indices)

    alone = [play(a) for a in (100, 20000)]
    with ThreadPoolExecutor(2) as pool:
        together = list(pool.map(play, (100, 20000)))
    assert together == alone
    assert alone[0] != alone[1]


@pytest.mark.parametrize("script", SCRIPTS.values(), ids=SCRIPTS.keys())
def test_run_goes_on_from_where_calls_left_the_instrument(runner, script, tmp_path):
    # Any part of the way by calls, the rest by run(): the same frame and
    # sentences as the runner playing the whole script.
    frame, sentences = runner_result(runner, script, tmp_path)
    lines = script.splitlines(keepends=True)
    for cut in range(1, len(lines)):
        inst = tq20.Instrument()
        sent = drive_by_calls(inst, "".join(lines[:cut]))
        sent.append(inst.run("".join(lines[cut:])))
        assert b"".join(sent) == b"".join(sentences), f"cut after line {cut}"
        assert bytes(inst.frame_indices) == frame, f"cut after line {cut}"


def test_on_in_a_script_powers_on_anew_and_from_script_starts_from_the_program_start(runner, tmp_path):
    script = "on\nframe 2\n"
    frame, _ = runner_result(runner, script, tmp_path)
    moved = tq20.Instrument()
    moved.on()
    moved.altitude = 4321
    moved.sensor = False
    moved.frame()
    moved.key("PUSH")
    moved.frame()
    assert moved.state["currentScreen"] != "mainScreen"
    # "on" shows the main screen again; the sliders and the box stay as the
    # calls left them, as they would in the window.
    moved.run(script)
    assert moved.state["currentScreen"] == "mainScreen"
    assert moved.altitude == 4321 and not moved.sensor
    assert bytes(moved.frame_indices) != frame
    fresh = tq20.Instrument.from_script(script)
    assert isinstance(fresh, tq20.Instrument) and fresh.altitude == 0 and fresh.sensor
    assert bytes(fresh.frame_indices) == frame
