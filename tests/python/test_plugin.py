# The pytest plugin, exercised in a pytest run of its own (pytester): the
# golden comparison, the pictures a mismatch leaves, rewriting references.
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import GOLDEN_DIR, run_runner

TEST_FILE = """
from tq20.pytest_plugin import assert_frame

def test_main_screen(instrument):
    instrument.altitude = {altitude}
    instrument.frame()
    assert_frame(instrument, "{reference}")
"""


def write_test(pytester, altitude, reference):
    pytester.makepyfile(test_golden=TEST_FILE.format(altitude=altitude, reference=reference))


def test_palette_golden_passes(pytester):
    shutil.copy(GOLDEN_DIR / "tape_alt0.png", pytester.path / "tape_alt0.png")
    write_test(pytester, 0, "tape_alt0.png")
    pytester.runpytest("-p", "tq20.pytest_plugin").assert_outcomes(passed=1)


def test_mismatch_writes_actual_and_diff(pytester):
    shutil.copy(GOLDEN_DIR / "tape_alt0.png", pytester.path / "ref.png")
    write_test(pytester, 1234, "ref.png")
    result = pytester.runpytest("-p", "tq20.pytest_plugin")
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(["*frame differs from ref.png: pixel (*) is *, expected * (* pixels differ)*"])
    assert (pytester.path / "ref.actual.png").is_file() and (pytester.path / "ref.diff.png").is_file()
    # The picture of the actual frame is a reference in its own right.
    shutil.copy(pytester.path / "ref.actual.png", pytester.path / "ref.png")
    pytester.runpytest("-p", "tq20.pytest_plugin").assert_outcomes(passed=1)
    assert not (pytester.path / "ref.actual.png").exists() and not (pytester.path / "ref.diff.png").exists()


def test_missing_reference_says_how_to_write_it(pytester):
    write_test(pytester, 0, "absent.png")
    result = pytester.runpytest("-p", "tq20.pytest_plugin")
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(["*cannot read absent.png*--tq20-update-golden*"])


def test_update_golden_rewrites(pytester):
    shutil.copy(GOLDEN_DIR / "tape_alt0.png", pytester.path / "ref.png")
    write_test(pytester, 1234, "ref.png")
    pytester.runpytest("-p", "tq20.pytest_plugin", "--tq20-update-golden").assert_outcomes(passed=1)
    pytester.runpytest("-p", "tq20.pytest_plugin").assert_outcomes(passed=1)
    assert (pytester.path / "ref.png").read_bytes() != (GOLDEN_DIR / "tape_alt0.png").read_bytes()
    # A new reference is a palette PNG (colour type 3 in the header).
    write_test(pytester, 1234, "new.png")
    pytester.runpytest("-p", "tq20.pytest_plugin", "--tq20-update-golden").assert_outcomes(passed=1)
    assert (pytester.path / "new.png").read_bytes()[25] == 3


@pytest.mark.parametrize("scale", [1, 4])
def test_runner_png_of_any_scale(pytester, runner, scale):
    picture = pytester.path / f"runner{scale}.png"
    done = run_runner(runner, f"on\nalt 1234\nframe\npng {picture}\n", "--scale", str(scale))
    assert done.returncode == 0, done.stderr.decode()
    write_test(pytester, 1234, picture.name)
    pytester.runpytest("-p", "tq20.pytest_plugin").assert_outcomes(passed=1)
    write_test(pytester, 1235, picture.name)
    pytester.runpytest("-p", "tq20.pytest_plugin").assert_outcomes(failed=1)
    # The pictures a mismatch leaves are at the reference's scale.
    actual = (pytester.path / f"runner{scale}.actual.png").read_bytes()
    width = int.from_bytes(actual[16:20], "big")
    assert width == 160 * scale
