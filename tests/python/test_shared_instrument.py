# One instrument driven by two threads at once stays whole: what a reader
# takes (the sentence, a PNG, the frame's indices) is one pass's work, never
# part of one. The ThreadSanitizer build runs this file too, where any data
# race between the two threads fails it.
import threading

import pytest

import tq20

# The serial output switched on with the keys, as a user does it.
SERIAL_ON = ["PUSH", "PUSH"] + ["UP"] * 5 + ["PUSH", "UP", "PUSH"]
ROUNDS = 40


def test_two_threads_on_one_instrument(tmp_path):
    inst = tq20.Instrument()
    inst.on()
    inst.frame()
    for key in SERIAL_ON:
        inst.key(key)
        inst.frame(2)
    inst.frame(2)
    assert inst.sentence.startswith(b"#AL ")
    blank = tq20.Instrument()
    stop = threading.Event()
    failures = []

    def passes():
        altitude = 0
        try:
            while not stop.is_set():
                # A new altitude each time, so that one frame differs from the next.
                altitude = (altitude + 1237) % 60000
                inst.altitude = altitude
                inst.frame(3)
        except BaseException as error:
            failures.append(error)

    other = threading.Thread(target=passes)
    other.start()
    try:
        for _ in range(ROUNDS):
            assert inst.sentence.startswith(b"#AL ")
            picture = tmp_path / "frame.png"
            inst.png(picture, scale=2)
            # A picture torn by a pass drawn meanwhile has blocks of two
            # colours, which compare refuses to read (OSError); a whole one
            # only differs from the blank frame.
            with pytest.raises(AssertionError):
                blank.compare(picture)
            indices = bytes(inst.frame_indices)
            assert len(indices) == tq20.WIDTH * tq20.HEIGHT and max(indices) > 0
    finally:
        stop.set()
        other.join()
    assert not failures
