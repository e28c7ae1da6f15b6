# The link's faults from Python and tq20-run: the same script with the same
# seed gives the same bytes; and tq20-run's paced endpoints as a receiver's
# pytest reads them, with pyserial on the pseudo-terminal and on socket://.
import re
import subprocess
import time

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
