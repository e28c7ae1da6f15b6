# Where the build trees are (ctest sets them, see
# CMakeLists.txt here), and the report of what became of every command.
import os
from pathlib import Path

import pytest

_outcomes = []


def setting(name: str) -> Path:
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set (ctest sets it; see tests/docs/CMakeLists.txt)")
    return Path(value)


@pytest.fixture(scope="session")
def outcomes() -> list:
    return _outcomes


def pytest_terminal_summary(terminalreporter):
    # One line a command, in the guide's order, so that the log of a run says
    # which were run as written, which shortened and which not run, and why.
    if not _outcomes:
        return
    terminalreporter.section("the guide's commands")
    for line in _outcomes:
        terminalreporter.write_line(line)
