"""Speed of the Python module against tq20-run, as ratios measured in one run.

    cmake --build build --target tq20_python tq20-run
    ctest --test-dir build -L bench -R python --output-on-failure -V

or directly:
    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build/bin/tq20-run

1. frame(N) from Python against tq20-run's `frame N` on the same screen: the
   pass rate should be at least 95 % of the runner's.
2. key() + frame() a call at a time against frame(N): what one call adds to
   the pass itself (target: at most 3 us).
3. Two instruments in two threads against the same two one after the other:
   frame(N) releases the GIL, so two threads should take clearly less time on
   two cores.
Prints the figures; fails only when a target is missed.
"""

import os
import subprocess
import sys
import threading
import time

import tq20

PASSES = 100_000
# The encoder test's altitude screen: the serial output is on, so each pass
# also builds a sentence, and PUSH is a key that screen takes and ignores.
TO_TEST_SCREEN = "on\nalt 1234\nvsi 800\nframe\n" + "".join(
    f"key {k}\nframe\n" for k in "PUSH PUSH UP UP UP UP UP PUSH UP PUSH UP UP PUSH PUSH".split())


def best_of(runs, measure):
    return min(measure() for _ in range(runs))


def runner_seconds(runner, passes):
    script = (TO_TEST_SCREEN + f"frame {passes}\n").encode()
    start = time.perf_counter()
    subprocess.run([runner, "-"], input=script, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def ready_instrument():
    inst = tq20.Instrument()
    inst.run(TO_TEST_SCREEN)
    assert inst.state["currentScreen"] == "testAltitudeScreen"
    return inst


def module_seconds(passes):
    inst = ready_instrument()
    start = time.perf_counter()
    inst.frame(passes)
    return time.perf_counter() - start


def per_call_seconds(calls):
    inst = ready_instrument()
    key, frame = inst.key, inst.frame
    start = time.perf_counter()
    for _ in range(calls):
        key("PUSH")
        frame()
    return time.perf_counter() - start


def pair_seconds(passes, threaded):
    instruments = [ready_instrument(), ready_instrument()]
    start = time.perf_counter()
    if threaded:
        threads = [threading.Thread(target=i.frame, args=(passes,)) for i in instruments]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    else:
        for i in instruments:
            i.frame(passes)
    return time.perf_counter() - start


def main():
    runner = sys.argv[1] if len(sys.argv) > 1 else os.environ["TQ20_RUNNER"]
    runs = 3
    # The runner's start-up, measured with a script of one pass, is not
    # part of its pass rate.
    startup = best_of(runs, lambda: runner_seconds(runner, 1))
    runner_rate = PASSES / (best_of(runs, lambda: runner_seconds(runner, PASSES)) - startup)
    module_rate = PASSES / best_of(runs, lambda: module_seconds(PASSES))
    ratio = module_rate / runner_rate
    print(f"passes per second: tq20-run {runner_rate:,.0f}, Python frame({PASSES}) {module_rate:,.0f}"
          f" ({ratio:.1%} of the runner's)")

    calls = 50_000
    bulk = best_of(runs, lambda: module_seconds(calls)) / calls
    single = best_of(runs, lambda: per_call_seconds(calls)) / calls
    overhead_us = (single - bulk) * 1e6
    print(f"per pass: frame(N) {bulk * 1e6:.2f} us, key()+frame() {single * 1e6:.2f} us;"
          f" overhead {overhead_us:.2f} us a call")

    # The cores this process may run on (a taskset or a container's share).
    cores = len(os.sched_getaffinity(0))
    pair = 20_000
    one = best_of(runs, lambda: pair_seconds(pair, threaded=False))
    two = best_of(runs, lambda: pair_seconds(pair, threaded=True))
    print(f"two instruments x {pair} passes: one thread {one * 1e3:.0f} ms, two threads {two * 1e3:.0f} ms"
          f" ({one / two:.2f}x on {cores} cores)")

    failures = []
    if ratio < 0.95:
        failures.append(f"pass rate {ratio:.1%} of the runner's, below 95 %")
    if overhead_us > 3:
        failures.append(f"key()+frame() overhead {overhead_us:.2f} us, above 3 us")
    if cores >= 2 and one / two < 1.3:
        failures.append(f"two threads only {one / two:.2f}x as fast as one")
    for f in failures:
        print("MISSED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
