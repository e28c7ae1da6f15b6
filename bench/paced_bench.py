"""tq20-run at an encoder's pace, measured at the far end of a pseudo-terminal.

    cmake --build build --target tq20-run
    /usr/bin/python3 bench/paced_bench.py build/bin/tq20-run            # ten minutes at 1 Hz
    /usr/bin/python3 bench/paced_bench.py build/bin/tq20-run --duration 60 --rate 5

or through ctest (label bench, not in the test command):
    ctest --test-dir build -L bench -R paced --output-on-failure -V

A reader stamps the first byte of each sentence as it arrives and takes the
periods between starts. Targets: the mean period within 0.1 ms of 1/rate,
99 % of periods within 5 ms of it, and tq20-run using at most 2 % of a core
while it paces (its user and system time over the wall time, from /proc).
Prints the figures; fails only when a target is missed.
"""

import argparse
import os
import re
import select
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty

SERIAL_ON = "".join(f"key {k}\nframe\n" for k in "PUSH PUSH UP UP UP UP UP PUSH UP PUSH F1 F1".split())
ENCODER = "on\nsensor-model on\nalt 2470\nframe\n" + SERIAL_ON


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields, counted after the command.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("--duration", type=float, default=600, help="seconds measured (default 600)")
    parser.add_argument("--rate", type=float, default=1, help="sentences a second (default 1)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "enc.tq20")
        with open(script, "w") as f:
            f.write(ENCODER + f"wait {args.duration + 3:.1f}\n")
        link = os.path.join(tmp, "enc")
        err = open(os.path.join(tmp, "stderr"), "w+")
        proc = subprocess.Popen(
            [args.runner, "--paced", "--serial-pty", link, "--sentence-rate", str(args.rate), script],
            stderr=err,
            stdin=subprocess.DEVNULL,
        )
        deadline = time.monotonic() + 10
        while not os.path.islink(link):
            if time.monotonic() > deadline or proc.poll() is not None:
                sys.exit("tq20-run made no pseudo-terminal: " + open(err.name).read())
            time.sleep(0.01)
        fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        starts = []
        in_sentence = False
        first = None
        cpu_first = None
        end = None
        while True:
            now = time.monotonic()
            if end is not None and now >= end:
                break
            ready, _, _ = select.select([fd], [], [], 1.0)
            if not ready:
                continue
            stamp = time.monotonic_ns()
            data = os.read(fd, 4096)
            if not data:
                break
            for b in data:
                if not in_sentence:
                    starts.append(stamp)
                    in_sentence = True
                if b == 0x0D:
                    in_sentence = False
            if first is None and len(starts) >= 2:
                # From the second sentence on: the first may have waited in
                # the terminal's buffer for the reader to open it.
                first = len(starts) - 1
                cpu_first = (cpu_seconds(proc.pid), time.monotonic())
                end = time.monotonic() + args.duration
        cpu_last = (cpu_seconds(proc.pid), time.monotonic())
        os.close(fd)
        proc.wait(timeout=30)

    period_ns = 1e9 / args.rate
    periods = [b - a for a, b in zip(starts[first:], starts[first + 1 :])]
    if len(periods) < 2:
        sys.exit(f"too few sentences: {len(starts)}")
    mean = statistics.fmean(periods)
    deviations = sorted(abs(p - period_ns) for p in periods)
    within = sum(d <= 5e6 for d in deviations) / len(deviations)
    p99 = deviations[min(len(deviations) - 1, int(0.99 * len(deviations)))]
    cpu = (cpu_last[0] - cpu_first[0]) / (cpu_last[1] - cpu_first[1])
    print(f"periods measured:        {len(periods)} at {args.rate:g} Hz over {args.duration:g} s")
    print(f"mean period:             {mean / 1e6:.4f} ms (target {period_ns / 1e6:.1f} +- 0.1 ms)")
    print(f"mean error:              {(mean - period_ns) / 1e3:+.1f} us")
    print(f"99th percentile error:   {p99 / 1e6:.3f} ms; largest {deviations[-1] / 1e6:.3f} ms")
    print(f"within 5 ms:             {within * 100:.2f} % (target 99 %)")
    print(f"tq20-run CPU share:      {cpu * 100:.3f} % of a core (target at most 2 %)")
    failed = []
    if abs(mean - period_ns) > 0.1e6:
        failed.append("mean period")
    if within < 0.99:
        failed.append("99 % within 5 ms")
    if cpu > 0.02:
        failed.append("CPU share")
    if failed:
        sys.exit("missed: " + ", ".join(failed))


if __name__ == "__main__":
    main()
