# The module under test comes from the build tree (PYTHONPATH, set by ctest);
# the runner it is checked against is the same tree's tq20-run.
import os
import subprocess
from pathlib import Path

import pytest

pytest_plugins = ["tq20.pytest_plugin", "pytester"]

GOLDEN_DIR = Path(__file__).resolve().parents[1] / "golden"


@pytest.fixture(scope="session")
def runner() -> str:
    path = os.environ.get("TQ20_RUNNER")
    if not path:
        pytest.fail("TQ20_RUNNER names no tq20-run (ctest sets it)")
    return path


def run_runner(runner: str, script: str, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([runner, *args, "-"], input=script.encode(), capture_output=True, timeout=120)
