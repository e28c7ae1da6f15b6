# The link's faults from Python and tq20-run: the same script with the same
# seed gives the same bytes; and tq20-run's paced endpoints as a receiver's
# pytest reads them, with pyserial on the pseudo-terminal and on socket://.
import json
import os
import re
import subprocess
import time
from pathlib import Path

import pytest
import serial

import tq20
from conftest import run_runner

SERIAL_ON = "".join(f"key {k}\nframe\n" for k in "PUSH PUSH UP UP UP UP UP PUSH UP PUSH F1 F1".split())
ENCODER = "on\nsensor-model on\nalt 2470\nframe\n" + SERIAL_ON

# Faults of every kind at once, set by the script, so both sides start from
# the same line.
FAULTED = ENCODER + (
    "fault checksum p:0.2\nfault drop every:7\nfault truncate p:0.1\nfault noise p:0.15\n"
    "fault terminator every:11\nfault crlf p:0.1\nfault freeze 0.4/1.3\nfault outage 0.5/2\n"
    "alt 3000\nwait 2\nalt 3100\nframe 20\nfault off\nframe 3\n"
)


def runner_bytes(runner, script, *args):
    done = run_runner(runner, script, "--serial", "-", *args)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


@pytest.mark.parametrize("seed", [1, 7, 2**64 - 1])
def test_same_seed_same_bytes_as_the_runner(runner, seed):
    inst = tq20.Instrument()
    inst.fault_seed = seed
    from_python = inst.run(FAULTED)
    from_runner = runner_bytes(runner, FAULTED, "--fault-seed", str(seed))
    # tq20-run writes a sentence a line.
    assert from_python.replace(b"\n", b"") == from_runner.replace(b"\n", b"")
    # The faults did something, and not the same for every seed.
    assert from_python != tq20.Instrument().run(ENCODER + "alt 3000\nwait 2\nalt 3100\nframe 20\nframe 3\n")


def test_faults_from_the_dict_as_from_the_command_line(runner):
    script = ENCODER + "wait 2\n"
    inst = tq20.Instrument()
    inst.faults = {"checksum": "every:3", "noise": "p:0.3"}
    assert inst.faults == {"checksum": "every:3", "noise": "p:0.3"}
    assert inst.run(script).replace(b"\n", b"") == runner_bytes(
        runner, script, "--fault", "checksum:every:3", "--fault", "noise:p:0.3"
    ).replace(b"\n", b"")
    # The sentence itself is never the faulted one.
    assert inst.sentence == b"#AL +02470T+25DE\r"


def test_frame_returns_the_faulted_bytes():
    inst = tq20.Instrument()
    inst.run(ENCODER)
    inst.faults = {"checksum": "every:2"}
    got = [inst.frame() for _ in range(4)]
    assert got == [b"#AL +02470T+25DE\r", b"#AL +02470T+25DF\r"] * 2
    inst.faults = {"drop": "every:1"}
    assert inst.frame(3) == b""


@pytest.mark.parametrize(
    "faults, message",
    [
        ({"wobble": "3"}, "unknown fault: wobble"),
        ({"drop": "p:2"}, "probability above 0 and at most 1"),
        ({"outage": "20/3"}, "S must be shorter than M"),
    ],
)
def test_bad_faults_change_nothing(faults, message):
    inst = tq20.Instrument()
    inst.faults = {"crlf": "every:2"}
    with pytest.raises(ValueError, match=re.escape(message)):
        inst.faults = faults
    assert inst.faults == {"crlf": "every:2"}


def start_paced(runner, tmp_path, script, *args):
    path = tmp_path / "enc.tq20"
    path.write_text(script)
    err = open(tmp_path / "stderr", "w+")
    proc = subprocess.Popen([runner, "--paced", *args, str(path)], stderr=err, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        text = (tmp_path / "stderr").read_text()
        found = re.search(r"serial output on (\S+)", text)
        if found:
            return proc, text
        time.sleep(0.02)
    proc.kill()
    pytest.fail("tq20-run said nothing of its endpoint: " + (tmp_path / "stderr").read_text())


def read_sentences(port, seconds):
    data = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        data += port.read(256)
    return [s + b"\r" for s in data.split(b"\r")[:-1]]


def test_pyserial_reads_the_pseudo_terminal(runner, tmp_path):
    link = tmp_path / "enc"
    proc, _ = start_paced(runner, tmp_path, ENCODER + "wait 3\n", "--serial-pty", str(link),
                          "--sentence-rate", "5", "--fault", "noise:every:2")
    with serial.Serial(str(link), 1200, timeout=0.1) as port:
        got = read_sentences(port, 2.0)
    assert proc.wait(timeout=10) == 0
    assert not link.exists()
    assert len(got) >= 6
    plain = [s for s in got if s == b"#AL +02470T+25DE\r"]
    noisy = [s for s in got if s != b"#AL +02470T+25DE\r"]
    assert all(len(s) == 18 and s.endswith(b"#AL +02470T+25DE\r") for s in noisy)
    assert abs(len(plain) - len(noisy)) <= 1


def test_pyserial_reads_socket_url(runner, tmp_path):
    proc, text = start_paced(runner, tmp_path, ENCODER + "wait 3\n", "--serial-tcp", "0", "--sentence-rate", "5")
    port_number = re.search(r"tcp 127\.0\.0\.1:(\d+)", text).group(1)
    with serial.serial_for_url(f"socket://127.0.0.1:{port_number}", timeout=0.1) as port:
        got = read_sentences(port, 2.0)
    assert proc.wait(timeout=10) == 0
    assert len(got) >= 6
    assert set(got) == {b"#AL +02470T+25DE\r"}


# ---- Each fault kind as the link checker's decoder sees it --------------------

# GARMIN AT at 2470 ft, then 101 passes: each sentence after the keys is
# "#AL +02470T+25DE\r" unless a fault changed it; the last one, whole, ends
# whatever the hundredth left open.
def faulted(faults, passes=101, seed=1):
    inst = tq20.Instrument()
    inst.run(ENCODER)
    inst.fault_seed = seed
    inst.faults = faults
    return inst.frame(passes)


def counts(data):
    checker = tq20.LinkChecker()
    checker.feed(data)
    s = checker.summary
    return s["sentences"], {k: v for k, v in s["errors"].items() if v}, s["garbage_bytes"]


@pytest.mark.parametrize(
    "fault, expected",
    [
        # Every fifth of 101: twenty hit, the rest whole.
        ("checksum", (81, {"checksum": 20}, 0)),
        ("drop", (81, {}, 0)),
        ("noise", (101, {}, 20)),
        ("terminator", (81, {"truncated": 20}, 0)),
        ("crlf", (101, {}, 20)),
    ],
)
def test_each_sentence_fault_at_its_rate_decoded(fault, expected):
    assert counts(faulted({fault: "every:5"})) == expected


def test_truncated_sentences_decoded():
    # A sentence cut after its first byte is a lone "#", which the decoder
    # counts as a byte of garbage; every longer cut is a truncated sentence.
    data = faulted({"truncate": "every:5"})
    lone = data.count(b"##")
    sentences, errors, garbage = counts(data)
    assert sentences == 81
    assert (errors.get("truncated", 0), garbage) == (20 - lone, lone)


def test_a_probability_hits_as_the_seed_draws_and_no_more():
    # The decoder finds exactly the sentences the faults marked.
    data = faulted({"checksum": "p:0.3"}, passes=401, seed=11)
    bad = data.count(b"#AL +02470T+25DF\r")
    assert 80 < bad < 160
    assert counts(data) == (401 - bad, {"checksum": bad}, 0)
    assert data == faulted({"checksum": "p:0.3"}, passes=401, seed=11)


def test_outage_and_freeze_on_the_timer_decoded():
    inst = tq20.Instrument()
    inst.run(ENCODER)
    inst.faults = {"outage": "1/2"}
    # Two seconds of the paced loop's passes and ticks: the second second
    # (its ten ticks and twenty passes, the last but one after the tick at
    # 2 s) sends nothing.
    sentences, errors, garbage = counts(_wait(inst, 2))
    assert (errors, garbage) == ({}, 0)
    assert sentences == 20
    # A freeze holds the altitude: the sensor model's climb shows in the
    # sentences except for the frozen second.
    inst = tq20.Instrument()
    inst.run(ENCODER)
    inst.faults = {"freeze": "1/2"}
    checker = tq20.LinkChecker()
    for step in range(40):
        inst.altitude = 2470 + 10 * (step + 1)
        checker.feed(inst.frame())
        inst.tick()
    s = checker.summary
    assert s["sentences"] == 40 and not any(s["errors"].values())
    # Ticks 10..19 of every 20: the passes at those ticks send the sentence
    # from before, so of the 39 changes the ten of each frozen second are gone.
    assert s["altitude"]["changes"] == 39 - 2 * 10


def _wait(inst, seconds):
    """The passes and ticks of `wait`, through frame() and tick()."""
    data = b""
    for _ in range(seconds * 10):
        data += inst.frame()
        inst.tick()
        data += inst.frame()
    return data


def test_tq20_link_reads_the_paced_pseudo_terminal(runner, tmp_path):
    # tq20-link, the program, at the far end: every fifth sentence the port
    # sent has the wrong checksum, counted apart from the whole ones.
    link_program = os.path.join(os.environ.get("TQ20_BUILD_DIR", "build"), "bin", "tq20-link")
    if not os.path.exists(link_program):
        pytest.skip("no tq20-link in this build")
    script = Path(__file__).resolve().parents[2] / "docs" / "receiver.tq20"
    link = tmp_path / "enc"
    err = open(tmp_path / "stderr", "w+")
    proc = subprocess.Popen([runner, "--paced", "--serial-pty", str(link), "--sentence-rate", "5",
                             "--fault", "checksum:every:5", str(script)], stderr=err, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not link.is_symlink() and time.monotonic() < deadline:
        time.sleep(0.02)
    checked = subprocess.run([link_program, "--duration", "4", "--json", str(link)], capture_output=True, timeout=30)
    proc.terminate()  # the script's fifteen seconds are not needed here
    proc.wait(timeout=10)
    assert not link.is_symlink()
    lines = [json.loads(line) for line in checked.stdout.decode().splitlines()]
    summary = lines[-1]["summary"]
    records = [r for r in lines[:-1] if r["protocol"] == "ZEK"]
    errors = [i for i, r in enumerate(records) if r["error"] == "checksum"]
    assert summary["protocols"][-1] == "ZEK" and len(records) >= 12
    assert errors and all(b - a == 5 for a, b in zip(errors, errors[1:]))
    assert all(r["kind"] == "sentence" for i, r in enumerate(records) if i not in errors)
