"""pytest support for tests of the TQ-20 instrument.

Installed with the module, pytest loads it by itself (entry point
"tq20.pytest_plugin"); from a build tree, name it in conftest.py:

    pytest_plugins = ["tq20.pytest_plugin"]

It gives
- the fixture ``instrument``: a new tq20.Instrument, switched on (the main
  screen shows after its first pass);
- ``assert_frame(inst, "golden.png")``: the frame equals a reference picture,
  exactly as tq20-run's compare checks it; a relative path is taken from the
  folder of the test file;
- the option ``--tq20-update-golden``: assert_frame writes the references from
  the frames instead of comparing (look at every changed picture before
  committing it);
- the option ``--tq20-report DIR``: one page, DIR/index.html, of every
  assert_frame of the session, failed ones first, each with the reference,
  the frame and the difference side by side and the command that accepts the
  new frame.

All of it holds under pytest-xdist (``-n 4``): each reference is written
whole (a temporary file, then a rename), each worker leaves its part of the
report in DIR/.parts, and the controlling process makes the one page of them
when the session ends.
"""

from __future__ import annotations

import json
import os
import shlex
import sys
import threading
from pathlib import Path
from typing import Iterator, Optional, Union

import pytest

import tq20
from tq20 import _tq20

UPDATE_OPTION = "--tq20-update-golden"
REPORT_OPTION = "--tq20-report"
PARTS_FOLDER = ".parts"

_update_golden = False
_report: Optional["_Report"] = None
_current_item: Optional[pytest.Item] = None


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("tq20", "TQ-20 instrument")
    group.addoption(
        UPDATE_OPTION,
        action="store_true",
        default=False,
        help="assert_frame rewrites its reference pictures from the frames instead of comparing",
    )
    group.addoption(
        REPORT_OPTION,
        metavar="DIR",
        default=None,
        help="writes DIR/index.html: every assert_frame of the session with its pictures, failed ones first",
    )


def _worker_id(config: pytest.Config) -> Optional[str]:
    """The pytest-xdist worker this process is, or None for the process that
    runs the session (with or without workers)."""
    workerinput = getattr(config, "workerinput", None)
    return workerinput["workerid"] if workerinput else None


class _Report:
    """The checks of this process, each kept as a part file the moment it is
    made, so that a worker that dies later loses none of them."""

    def __init__(self, config: pytest.Config, folder: Path) -> None:
        self.folder = folder
        self.parts = folder / PARTS_FOLDER
        self.worker = _worker_id(config)
        # Unique across the workers of a session and the workers xdist
        # starts anew after one crashed.
        self.prefix = f"{self.worker or 'main'}-{os.getpid()}"
        self.count = 0
        self.lock = threading.Lock()  # a test may check frames from several threads
        self.accept_prefix = _accept_prefix(config)
        if self.worker is None:
            # What an earlier session left would be taken for this one's.
            if self.parts.is_dir():
                for old in self.parts.iterdir():
                    if old.is_file():
                        old.unlink()
            _tq20._clear_report_pictures(str(folder))
        self.parts.mkdir(parents=True, exist_ok=True)

    def next_stem(self) -> tuple[str, int]:
        with self.lock:
            self.count += 1
            return f"{self.prefix}-{self.count}", self.count

    def keep(self, stem: str, check: dict) -> None:
        part = self.parts / f"{stem}.json"
        temporary = self.parts / f".{stem}.json.tmp"
        temporary.write_text(json.dumps(check), encoding="utf-8")
        os.replace(temporary, part)

    def write_page(self) -> Path:
        checks = []
        for part in sorted(self.parts.glob("*.json")):
            try:
                check = json.loads(part.read_text(encoding="utf-8"))
                if not isinstance(check, dict):
                    raise ValueError("not a check")
            except (OSError, ValueError) as error:
                check = {"group": part.name, "command": "report part", "held": False,
                         "message": f"cannot read {part}: {error}"}
            checks.append(check)
        # The order of the tests, not of the workers that happened to run them.
        checks.sort(key=lambda c: (str(c.get("group", "")), int(c.get("order", 0))))
        _tq20._write_report(str(self.folder), "pytest session: TQ-20 frame checks", checks)
        for part in self.parts.iterdir():
            if part.is_file():
                part.unlink()
        self.parts.rmdir()
        return self.folder / "index.html"


def _accept_prefix(config: pytest.Config) -> str:
    """The command, up to the test's id, that reruns a test from the folder
    its id is relative to, with the plugin loaded as this session loaded it."""
    words = [sys.executable, "-m", "pytest"]
    args = list(config.invocation_params.args)
    for i, arg in enumerate(args):
        if arg == "-p" and i + 1 < len(args) and args[i + 1] == "tq20.pytest_plugin":
            words += ["-p", "tq20.pytest_plugin"]
        elif arg == "-ptq20.pytest_plugin":
            words.append(arg)
    return f"cd {shlex.quote(str(config.rootpath))} && {shlex.join(words)}"


def pytest_configure(config: pytest.Config) -> None:
    global _update_golden, _report
    _update_golden = bool(config.getoption(UPDATE_OPTION, default=False))
    folder = config.getoption(REPORT_OPTION, default=None)
    # Workers start in the folder of the session, so the same relative
    # path names the same folder.
    _report = _Report(config, (config.invocation_params.dir / folder).resolve()) if folder else None


def pytest_unconfigure(config: pytest.Config) -> None:
    global _update_golden, _report
    _update_golden = False
    _report = None


def pytest_sessionfinish(session: pytest.Session) -> None:
    if _report is not None and _report.worker is None:
        page = _report.write_page()
        session.config.stash[_page_key] = page


_page_key = pytest.StashKey[Path]()


def pytest_terminal_summary(terminalreporter, config: pytest.Config) -> None:
    page = config.stash.get(_page_key, None)
    if page is not None:
        terminalreporter.write_line(f"tq20 report: {page}")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item: pytest.Item, nextitem: Optional[pytest.Item]):
    global _current_item
    # A pytester session run in process nests inside the test that runs it.
    outer = _current_item
    _current_item = item
    try:
        yield
    finally:
        _current_item = outer


@pytest.fixture
def instrument() -> Iterator[tq20.Instrument]:
    """A new instrument, switched on: the loop runs from the first frame()."""
    inst = tq20.Instrument()
    inst.on()
    yield inst
    inst.off()


def _resolve(reference: Union[str, os.PathLike]) -> str:
    """A relative reference from the folder of the running test's file, said
    as a path from the current directory where it lies below it, so that
    messages stay short."""
    path = os.fsdecode(os.fspath(reference))
    if os.path.isabs(path) or _current_item is None:
        return path
    full = os.path.join(os.path.dirname(str(_current_item.path)), path)
    relative = os.path.relpath(full)
    return full if relative == os.pardir or relative.startswith(os.pardir + os.sep) else relative


def assert_frame(inst: tq20.Instrument, reference: Union[str, os.PathLike]) -> None:
    """Asserts that the instrument's frame equals the picture at reference.

    The reference is a PNG that Instrument.png or tq20-run's png wrote, at any
    scale, a palette PNG (as golden frames are kept) or a raw frame; a relative
    path is taken from the folder of the test file (outside a test, from the
    current directory). On a mismatch the assertion names the first differing
    pixel and NAME.actual.png and NAME.diff.png are written beside the
    reference; a match removes them. A missing or unusable reference fails the
    test and says how to write it.

    With --tq20-update-golden the reference is written from the frame instead,
    making its folder when missing: in the kind and scale of the picture
    already there, or as a palette PNG. With --tq20-report the check and its
    pictures go into the session's page.
    """
    __tracebackhide__ = True
    written = os.fsdecode(os.fspath(reference))
    path = _resolve(reference)
    if _update_golden:
        folder = os.path.dirname(path)
        if folder:
            os.makedirs(folder, exist_ok=True)
        inst.write_reference(path)
    if _report is None:
        try:
            inst.compare(path)
        except OSError as error:
            raise AssertionError(f"{error} (pytest {UPDATE_OPTION} writes it from the frame)") from None
        return
    stem, order = _report.next_stem()
    outcome = inst._report_compare(path, str(_report.folder), stem)
    message = outcome["message"]
    if outcome["unreadable"]:
        message += f" (pytest {UPDATE_OPTION} writes it from the frame)"
    caller = sys._getframe(1)
    item = _current_item
    group = item.nodeid if item is not None else "outside a test"
    check = {
        "group": group,
        "order": order,
        "where": f"{os.path.basename(caller.f_code.co_filename)}:{caller.f_lineno}",
        "command": f"assert_frame {written}",
        "held": outcome["held"],
        "message": message if not outcome["picture_failure"] else f"{message}; {outcome['picture_failure']}",
        "accept": f"{_report.accept_prefix} {shlex.quote(item.nodeid)} {UPDATE_OPTION}" if item else "",
        "pictures": outcome["pictures"],
    }
    _report.keep(stem, check)
    if not outcome["held"]:
        raise AssertionError(message)
