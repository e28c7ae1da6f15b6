"""Walking the instrument's menus by its keys, as a pilot would."""

import tq20


def press(inst: tq20.Instrument, *keys: str) -> bytes:
    """Presses each key in turn, each handled by a pass of its own; returns
    the sentences those passes sent."""
    sent = b""
    for key in keys:
        assert inst.key(key), f"{key} dropped: a key was still pending"
        sent += inst.frame()
    return sent


def open_altitude_setup(inst: tq20.Instrument) -> None:
    """From the main screen: the main menu, then ALTITUDE SETUP."""
    press(inst, "PUSH", "PUSH")
    assert inst.state["currentScreen"] == "altSetupScreen"


def switch_serial_on(inst: tq20.Instrument) -> None:
    """In ALTITUDE SETUP: down to SERIAL OUT, edit, on, done."""
    press(inst, *["UP"] * 5, "PUSH", "UP", "PUSH")
    assert inst.state["serialOut"] == 1
