# The pytest plugin, exercised in a pytest run of its own (pytester): the
# golden comparison, the pictures a mismatch leaves, rewriting references.
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tq20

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


NESTED_TEST = """
from tq20.pytest_plugin import assert_frame

def test_main_screen(instrument):
    instrument.frame()
    assert_frame(instrument, "golden/ref.png")
"""


@pytest.mark.parametrize("run_from", ["the test's folder", "above it", "elsewhere"])
def test_a_relative_reference_is_taken_from_the_test_files_folder(pytester, tmp_path_factory, run_from):
    folder = pytester.path / "suite" / "screens"
    (folder / "golden").mkdir(parents=True)
    shutil.copy(GOLDEN_DIR / "tape_alt0.png", folder / "golden" / "ref.png")
    (folder / "test_nested.py").write_text(NESTED_TEST)
    cwd = {"the test's folder": folder, "above it": pytester.path,
           "elsewhere": tmp_path_factory.mktemp("elsewhere")}[run_from]
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "tq20.pytest_plugin",
                           str(folder / "test_nested.py")], cwd=cwd, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr


def test_update_golden_makes_missing_folders_and_leaves_no_temporary_file(pytester):
    write_test(pytester, 1234, "new/deeper/ref.png")
    pytester.runpytest("-p", "tq20.pytest_plugin", "--tq20-update-golden").assert_outcomes(passed=1)
    written = pytester.path / "new" / "deeper" / "ref.png"
    assert written.read_bytes()[25] == 3  # a palette PNG
    assert [p.name for p in written.parent.iterdir()] == ["ref.png"]
    pytester.runpytest("-p", "tq20.pytest_plugin").assert_outcomes(passed=1)


# Twelve tests for four workers, each with its own reference and then,
# several times, the power-on frame against one reference they all share.
SHARED_CHECKS = 5
XDIST_TESTS = f"""
import pytest
import tq20
from tq20.pytest_plugin import assert_frame

@pytest.mark.parametrize("altitude", range(12))
def test_screen(instrument, altitude):
    instrument.altitude = altitude * 1000
    instrument.frame()
    assert_frame(instrument, f"golden/alt{{altitude}}.png")
    start = tq20.Instrument()
    start.on()
    start.frame()
    for _ in range({SHARED_CHECKS}):
        assert_frame(start, "golden/shared.png")
"""


def run_xdist(pytester, *args):
    return pytester.runpytest_subprocess("-p", "xdist", "-p", "tq20.pytest_plugin", "-n", "4", *args, timeout=300)


def screen_at(altitude):
    inst = tq20.Instrument()
    inst.on()
    inst.altitude = altitude
    inst.frame()
    return inst


def test_under_xdist_updates_and_comparisons_are_whole(pytester):
    pytester.makepyfile(test_many=XDIST_TESTS)
    # Every worker rewrites golden/shared.png over and over while the others
    # read it: a reference written in place would be read half-written.
    run_xdist(pytester, "--tq20-update-golden").assert_outcomes(passed=12)
    golden = pytester.path / "golden"
    assert sorted(p.name for p in golden.iterdir()) == sorted([f"alt{a}.png" for a in range(12)] + ["shared.png"])
    for altitude in range(12):
        screen_at(altitude * 1000).compare(golden / f"alt{altitude}.png")
    screen_at(0).compare(golden / "shared.png")
    run_xdist(pytester).assert_outcomes(passed=12)


def test_under_xdist_the_report_is_one_page_of_every_check(pytester):
    pytester.makepyfile(test_many=XDIST_TESTS)
    golden = pytester.path / "golden"
    golden.mkdir()
    differing = {0, 3, 6, 9}
    for altitude in range(11):  # alt11.png is missing
        screen_at((altitude + (altitude in differing)) * 1000).write_reference(golden / f"alt{altitude}.png")
    screen_at(0).write_reference(golden / "shared.png")
    report = pytester.path / "out" / "report"
    result = run_xdist(pytester, "--tq20-report", "out/report")
    result.assert_outcomes(passed=7, failed=5)
    result.stdout.fnmatch_lines([f"tq20 report: {report / 'index.html'}"])
    html = (report / "index.html").read_text()
    verdicts = re.findall(r'<section class="check (held|failed)"', html)
    # A test's checks up to its first failure, from every worker.
    held = 7 * (1 + SHARED_CHECKS)
    assert verdicts.count("held") == held and verdicts.count("failed") == 5
    assert f"{held + 5} checks: 5 failed, {held} held" in html
    assert verdicts == sorted(verdicts, key=lambda v: v != "failed"), "failed ones first"
    for altitude in range(12):
        assert f"test_many.py::test_screen[{altitude}]" in html
    for altitude in differing:
        assert f"&#39;test_many.py::test_screen[{altitude}]&#39; --tq20-update-golden</code>" in html
    assert "cannot read golden/alt11.png" in html and "--tq20-update-golden writes it from the frame" in html
    # Every picture the page names is there, and the workers' parts are gone.
    pictures = re.findall(r'src="(pictures/[^"]+)"', html)
    assert len(pictures) == 3 * (held + 4) + 1  # the missing reference shows the frame alone
    for picture in pictures:
        assert (report / picture).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", picture
    assert sorted(p.name for p in report.iterdir()) == ["index.html", "pictures"]
    assert len(list((report / "pictures").iterdir())) == len(pictures)
    # A second session's page holds its own checks only.
    run_xdist(pytester, "--tq20-report", "out/report", "test_many.py::test_screen[1]").assert_outcomes(passed=1)
    html = (report / "index.html").read_text()
    assert f"{1 + SHARED_CHECKS} checks: all held" in html
    assert len(list((report / "pictures").iterdir())) == 3 * (1 + SHARED_CHECKS)


def test_a_part_of_the_report_that_cannot_be_read_is_said_on_the_page(pytester):
    # A worker killed while the disk was full, say, leaves a part that is
    # not whole; the page says so and keeps the rest.
    shutil.copy(GOLDEN_DIR / "tape_alt0.png", pytester.path / "ref.png")
    pytester.makepyfile(test_parts="""
from pathlib import Path
from tq20.pytest_plugin import assert_frame

def test_main_screen(instrument):
    instrument.frame()
    assert_frame(instrument, "ref.png")
    (Path("out") / ".parts" / "cut.json").write_text('{"group": "tes')
    (Path("out") / ".parts" / "list.json").write_text('[1, 2]')
""")
    pytester.runpytest("-p", "tq20.pytest_plugin", "--tq20-report", "out").assert_outcomes(passed=1)
    html = (pytester.path / "out" / "index.html").read_text()
    assert "3 checks: 2 failed, 1 held" in html
    assert "cut.json" in html and "list.json: not a check" in html
    assert not (pytester.path / "out" / ".parts").exists()
