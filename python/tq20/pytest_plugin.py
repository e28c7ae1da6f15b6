"""pytest support for tests of the TQ-20 instrument.

Installed with the module, pytest loads it by itself (entry point
"tq20.pytest_plugin"); from a build tree, name it in conftest.py:

    pytest_plugins = ["tq20.pytest_plugin"]

It gives
- the fixture ``instrument``: a new tq20.Instrument, switched on (the main
  screen shows after its first pass);
- ``assert_frame(inst, "golden.png")``: the frame equals a reference picture,
  exactly as tq20-run's compare checks it;
- the option ``--tq20-update-golden``: assert_frame writes the references from
  the frames instead of comparing (look at every changed picture before
  committing it).
"""

from __future__ import annotations

import os
from typing import Iterator, Union

import pytest

import tq20

UPDATE_OPTION = "--tq20-update-golden"

_update_golden = False


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("tq20", "TQ-20 instrument")
    group.addoption(
        UPDATE_OPTION,
        action="store_true",
        default=False,
        help="assert_frame rewrites its reference pictures from the frames instead of comparing",
    )


def pytest_configure(config: pytest.Config) -> None:
    global _update_golden
    _update_golden = bool(config.getoption(UPDATE_OPTION, default=False))


@pytest.fixture
def instrument() -> Iterator[tq20.Instrument]:
    """A new instrument, switched on: the loop runs from the first frame()."""
    inst = tq20.Instrument()
    inst.on()
    yield inst
    inst.off()


def assert_frame(inst: tq20.Instrument, reference: Union[str, os.PathLike]) -> None:
    """Asserts that the instrument's frame equals the picture at reference.

    The reference is a PNG that Instrument.png or tq20-run's png wrote, at any
    scale, a palette PNG (as golden frames are kept) or a raw frame; a relative
    path is taken from the current directory. On a mismatch the assertion
    names the first differing pixel and NAME.actual.png and NAME.diff.png are
    written beside the reference; a match removes them. A missing or unusable
    reference fails the test and says how to write it.

    With --tq20-update-golden the reference is written from the frame instead:
    in the kind and scale of the picture already there, or as a palette PNG.
    """
    __tracebackhide__ = True
    path = os.fspath(reference)
    if _update_golden:
        inst.write_reference(path)
    try:
        inst.compare(path)
    except OSError as error:
        raise AssertionError(f"{error} (pytest {UPDATE_OPTION} writes it from the frame)") from None
