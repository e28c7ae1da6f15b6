"""tq20-link as a user runs it: options, inputs of every kind (a file, a pipe,
a FIFO, a pseudo-terminal pair made with socat, TCP), its outputs and its exit
statuses; and the window sending to it through a pseudo-terminal at 1200 baud."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

LINK = os.environ["TQ20_LINK"]
RUNNER = os.environ["TQ20_RUNNER"]
SIM = os.environ.get("TQ20_SIM", "")
SOURCE = Path(__file__).resolve().parents[2]
RECEIVER_SCRIPT = SOURCE / "docs" / "receiver.tq20"

ZEK = b"ALT+01230C+00000L1013+0000XB4\r"
GARMIN = b"#AL +01230T+25D7\r"


def link(*args, input=None, timeout=30):
    return subprocess.run([LINK, *args], input=input, capture_output=True, timeout=timeout)


def json_lines(stdout: bytes):
    objects = [json.loads(line) for line in stdout.decode().splitlines()]
    assert "summary" in objects[-1], objects[-1]
    return objects[:-1], objects[-1]["summary"]


@pytest.fixture
def tmp():
    with tempfile.TemporaryDirectory(prefix="tq20-link-") as d:
        yield Path(d)


@pytest.mark.parametrize("args,message", [
    (["--baud", "12", "x"], "bad --baud '12'"),
    (["--baud"], "--baud needs a value"),
    (["--framing", "9N1", "x"], "bad --framing '9N1'"),
    (["--framing=8X1", "x"], "bad --framing '8X1'"),
    (["--protocol", "ZEKS", "x"], "bad --protocol 'ZEKS'"),
    (["--expect-protocol=garmin", "x"], "bad --expect-protocol 'garmin'"),
    (["--duration", "0", "x"], "bad --duration '0'"),
    (["--count", "-1", "x"], "bad --count '-1'"),
    (["--expect-altitude", "1.5", "x"], "bad --expect-altitude '1.5'"),
    (["--tolerance", "5", "x"], "--tolerance needs --expect-altitude"),
    (["--expect-rate", "fast", "x"], "bad --expect-rate 'fast'"),
    (["--max-errors", "-2", "x"], "bad --max-errors '-2'"),
    (["--log", "--json", "x"], "--log and --json both"),
    (["--lines=yes", "x"], "--lines takes no value"),
    (["--speed", "2", "x"], "unknown option --speed"),
    (["a", "b"], "more than one input: a and b"),
    ([], "no input"),
    (["tcp:localhost"], "bad input 'tcp:localhost'"),
    (["tcp:localhost:0"], "bad input 'tcp:localhost:0'"),
])
def test_a_bad_option_is_status_2_with_the_reason(args, message):
    result = link(*args)
    assert result.returncode == 2, result.stderr
    assert message in result.stderr.decode()
    assert "usage: tq20-link" in result.stderr.decode()
    assert result.stdout == b""


def test_help_and_version():
    help_ = link("--help")
    assert help_.returncode == 0
    for option in ["--baud", "--framing", "--protocol", "--lines", "--log", "--json", "--duration", "--count",
                   "--expect-altitude", "--tolerance", "--expect-protocol", "--expect-rate", "--max-errors",
                   "--reconnect", "tcp:HOST:PORT", "exit status"]:
        assert option in help_.stdout.decode(), option
    version = link("--version")
    assert version.returncode == 0 and version.stdout.decode().startswith("tq20-link ")


@pytest.mark.parametrize("path,reason", [
    ("/nonexistent/ttyUSB9", "cannot open /nonexistent/ttyUSB9: No such file or directory"),
    ("/", "cannot read /: Is a directory"),
    ("tcp:127.0.0.1:1", "cannot connect to tcp:127.0.0.1:1"),
])
def test_an_input_that_cannot_be_opened_is_status_1(path, reason):
    result = link(path)
    assert result.returncode == 1
    assert reason in result.stderr.decode()
    assert result.stdout == b"", "no summary of an input never opened"


def test_a_file_with_every_kind_of_record(tmp):
    stream = b"xyz" + GARMIN + b"#AL +01230T+25D8\r" + b"$ZEK+1230T+2515\r" + b"ALT+0123" + ZEK + \
        b"ALT " + b"1" * 70 + b"\x02a=-1000\x03" + b"$ZEK+0"
    (tmp / "capture.bin").write_bytes(stream)
    result = link("--json", "--max-errors", "5", str(tmp / "capture.bin"))
    assert result.returncode == 0, result.stderr
    records, summary = json_lines(result.stdout)
    kinds = [(r["kind"], r["error"], r["offset"], r["bytes"]) for r in records]
    assert kinds == [
        ("garbage", None, 0, 3), ("sentence", None, 3, 17), ("error", "checksum", 20, 17),
        ("error", "format", 37, 16), ("error", "truncated", 53, 8), ("sentence", None, 61, 30),
        ("error", "too-long", 91, 64), ("garbage", None, 155, 10), ("sentence", None, 165, 9),
        ("error", "truncated", 174, 6)]
    assert all(r["t_ms"] is None for r in records), "a file has no arrival times"
    assert records[2]["checksum"] == "D8" and records[2]["checksum_computed"] == "D7"
    assert records[5]["protocol"] == "ZEK" and records[5]["second_altitude"] == 0
    assert records[1]["raw"] == GARMIN.decode()
    assert summary["sentences"] == 3
    assert summary["errors"] == {"checksum": 1, "format": 1, "truncated": 2, "too-long": 1, "framing": 0,
                                 "parity": 0}
    assert summary["garbage_bytes"] == 13
    assert summary["protocols"] == ["GARMIN AT", "ZEK", "MICROAIR"]
    assert summary["altitude"] == {"min": -1000, "max": 1230, "last": -1000, "changes": 1}
    assert summary["checks"] == [{"check": "errors", "held": True, "message":
                                  "5 errors, at most 5 allowed; the first: checksum at byte 20 \"#AL +01230T+25D8\\r\""}]
    assert summary["rate_hz"] is None

    failed = link("--max-errors", "4", str(tmp / "capture.bin"))
    assert failed.returncode == 3
    assert "check errors failed: 5 errors, at most 4 allowed" in failed.stderr.decode()


def test_the_log_escapes_as_expect_serial_does():
    result = link("--log", "-", input=GARMIN + b"\x02a=01230\x03")
    assert result.returncode == 0
    lines = result.stdout.decode().splitlines()
    assert lines[0].split()[1:] == ["sentence", "GARMIN", "AT", "1230", '"#AL', '+01230T+25D7\\r"']
    assert lines[1].endswith('"\\002a=01230\\003"')
    assert lines[1].split()[1:4] == ["sentence", "MICROAIR", "1230"]


def test_the_runner_into_the_checker():
    """What docs/receiver.md shows: the guide's script sends ZEK, after the
    sentences of the protocols it passes on the way."""
    sender = subprocess.run([RUNNER, "--serial", "-", str(RECEIVER_SCRIPT)], capture_output=True, check=True)
    held = link("--lines", "--expect-protocol", "ZEK", "--json", "-", input=sender.stdout)
    assert held.returncode == 0, held.stderr
    records, summary = json_lines(held.stdout)
    assert summary["protocols"] == ["GARMIN AT", "MICROAIR", "ZEK"]
    assert records[-1]["raw"] == "ALT+00000C+00000L1013+0000XAE\r"
    wrong = link("--lines", "--expect-altitude", "2000", "-", input=sender.stdout)
    assert wrong.returncode == 3
    assert 'no sentence reads 2000 ft +- 0; the first: sentence 1 at byte 0 "#AL +00000T+25D1\\r" reads 0 ft' in \
        wrong.stderr.decode()


def test_lines_of_a_saved_log_with_drawn_control_characters():
    saved = "#AL +01230T+25D7␍\n\u2402a=01230\u2403\nALT 01230\n\n".encode()
    result = link("--lines", "--json", "--baud", "2400", "-", input=saved)
    assert result.returncode == 0, result.stderr
    records, _ = json_lines(result.stdout)
    assert [(r["protocol"], r["altitude"]) for r in records] == [("GARMIN AT", 1230), ("MICROAIR", 1230),
                                                                 ("NORTHSTAR", 1230)]


def test_count_stops_after_that_many_sentences():
    result = link("--count", "2", "--json", "-", input=ZEK * 5)
    assert result.returncode == 0
    _, summary = json_lines(result.stdout)
    assert summary["sentences"] == 2


def test_a_fifo_without_a_writer_waits_and_says_so_until_ctrl_c(tmp):
    fifo = tmp / "link.fifo"
    os.mkfifo(fifo)
    process = subprocess.Popen([LINK, str(fifo)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(1.0)
    assert process.poll() is None, "it waits for a writer"
    process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=10)
    assert f"waiting for a writer on {fifo} (Ctrl+C ends)" in err.decode()
    assert process.returncode == 0
    assert out.decode().startswith("sentences       0\n")


def test_a_fifo_with_a_writer_reads_to_its_end(tmp):
    fifo = tmp / "link.fifo"
    os.mkfifo(fifo)
    process = subprocess.Popen([LINK, "--json", str(fifo)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open(fifo, "wb") as writer:
        writer.write(ZEK * 3)
    out, err = process.communicate(timeout=10)
    assert process.returncode == 0, err
    records, summary = json_lines(out)
    assert summary["sentences"] == 3
    assert all(r["t_ms"] is not None for r in records), "a FIFO's bytes arrive in time"


def test_tcp_until_the_sender_closes():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]

    def send():
        connection, _ = server.accept()
        for _ in range(3):
            connection.sendall(GARMIN)
            time.sleep(0.05)
        connection.close()

    sender = threading.Thread(target=send)
    sender.start()
    result = link("--json", "--expect-protocol", "GARMIN AT", f"tcp:127.0.0.1:{port}")
    sender.join()
    server.close()
    assert result.returncode == 0, result.stderr
    _, summary = json_lines(result.stdout)
    assert summary["sentences"] == 3


class PtyPair:
    """socat's pseudo-terminal pair, as the guide makes it."""

    def __init__(self, folder: Path):
        self.a, self.b = folder / "tq20-a", folder / "tq20-b"
        self.process = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={self.a}", f"pty,raw,echo=0,link={self.b}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not (self.a.exists() and self.b.exists()):
            assert time.monotonic() < deadline, "socat made no pseudo-terminals"
            time.sleep(0.05)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


@pytest.fixture
def pty_pair(tmp):
    if not shutil.which("socat"):
        pytest.skip("socat is not installed")
    pair = PtyPair(tmp)
    yield pair
    pair.close()


def test_a_hang_up_is_status_1_with_the_reason(pty_pair):
    process = subprocess.Popen([LINK, "--baud", "1200", "--json", str(pty_pair.b)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    time.sleep(0.5)
    with open(pty_pair.a, "wb", buffering=0) as sender:
        sender.write(ZEK * 2)
        time.sleep(0.5)
    pty_pair.close()
    out, err = process.communicate(timeout=10)
    assert process.returncode == 1
    assert f"{pty_pair.b} hung up: the device was unplugged or its other end closed" in err.decode()
    _, summary = json_lines(out)
    assert summary["sentences"] == 2


def test_auto_baud_settles_on_the_first_rate_that_decodes(pty_pair):
    process = subprocess.Popen([LINK, "--baud", "auto", "--count", "3", "--json", str(pty_pair.b)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.5)
    with open(pty_pair.a, "wb", buffering=0) as sender:
        for _ in range(4):
            sender.write(ZEK)
            time.sleep(0.1)
    out, err = process.communicate(timeout=10)
    assert process.returncode == 0, err
    assert "sentences decode at 1200 baud" in err.decode()
    _, summary = json_lines(out)
    assert summary["sentences"] == 3


@pytest.mark.skipif(not SIM or not shutil.which("xvfb-run"), reason="needs tq20-sim and xvfb-run")
def test_the_window_sending_once_a_second_at_1200_baud(pty_pair):
    """The window plays the guide's script, its serial link on one end of the
    pair at 1200 baud, a sentence a second; tq20-link on the other end."""
    window = subprocess.Popen(
        ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", SIM, "--play", str(RECEIVER_SCRIPT),
         "--serial-port", str(pty_pair.a), "--baud", "1200", "--sentence-rate", "1"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        result = link("--baud", "1200", "--duration", "12", "--json", "--expect-protocol", "ZEK",
                      "--expect-rate", "1", str(pty_pair.b), timeout=60)
    finally:
        os.killpg(window.pid, signal.SIGTERM)
        window.wait(timeout=20)
    assert result.returncode == 0, result.stderr
    records, summary = json_lines(result.stdout)
    assert summary["sentences"] >= 8, summary
    assert summary["errors"]["truncated"] == 0 and sum(summary["errors"].values()) == 0
    assert abs(summary["rate_hz"] - 1.0) <= 0.02, summary
    assert abs(summary["interval_ms"]["median"] - 1000) <= 20, summary
    assert records[-1]["protocol"] == "ZEK"
