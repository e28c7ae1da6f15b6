"""The TQ-20 altimeter simulator's instrument, driven from Python.

    import tq20
    i = tq20.Instrument()
    i.on()
    i.frame()
    print(i.state["currentScreen"])   # mainScreen

Each tq20.Instrument is one instrument with its own front panel: power, the
altitude and vertical-speed sliders, the sensor box, the five keys, the frame
loop and the 100 ms timer, and what the instrument shows (the frame as palette
indices or RGB, the state record, the serial sentence). help(tq20.Instrument)
is the reference; tq20.pytest_plugin brings a pytest fixture and a golden-frame
assertion. tq20.decode and tq20.LinkChecker read the other end of a serial
link: the bytes a receiver gets, decoded and checked.
"""

from collections.abc import MutableMapping

from ._tq20 import (
    ALTITUDE_RANGE,
    HEIGHT,
    KEYS,
    VSI_RANGE,
    WIDTH,
    Instrument,
    LinkChecker,
    Record,
    __version__,
    decode,
    script_help,
)


def _from_script(cls, script: str, scale: int = 1) -> Instrument:
    """A new instrument, from the program-start state, that has run script as
    run() runs it; the sentences the script sent are not kept (run() on a new
    instrument returns them)."""
    inst = cls()
    inst.run(script, scale)
    return inst


Instrument.from_script = classmethod(_from_script)


class Settings(MutableMapping):
    """The settings of one instrument by the names tq20-run's `state` prints
    (never the security code): an option setting reads as its name as the
    menu shows it ("ZEK", "TAPE", "10ft"), a number as an int. Assigning takes
    a number or a name in any case, as `set` does, while the instrument is on:
    KeyError for an unknown setting, ValueError (with the range or the names)
    for a value it cannot hold, RuntimeError while off.

        i.settings["protocol"] = "ZEK"
        i.settings["serialOut"] = "on"
    """

    def __init__(self, instrument):
        self._instrument = instrument

    def __getitem__(self, name):
        return self._instrument._setting(name)

    def __setitem__(self, name, value):
        self._instrument._set_setting(name, value)

    def __delitem__(self, name):
        raise TypeError("a setting cannot be removed")

    def __iter__(self):
        return iter(self._instrument._setting_names())

    def __len__(self):
        return len(self._instrument._setting_names())

    def __repr__(self):
        return "Settings(" + repr(dict(self.items())) + ")"


Instrument.settings = property(
    Settings, doc="The settings by name as a mapping (tq20.Settings): names for options, ints for numbers."
)

# help() names the classes and functions as users import them.
Instrument.__module__ = __name__
LinkChecker.__module__ = __name__
Record.__module__ = __name__
decode.__module__ = __name__
Settings.__module__ = __name__
script_help.__module__ = __name__

__all__ = [
    "ALTITUDE_RANGE",
    "HEIGHT",
    "KEYS",
    "VSI_RANGE",
    "WIDTH",
    "Instrument",
    "LinkChecker",
    "Record",
    "Settings",
    "__version__",
    "decode",
    "script_help",
]
