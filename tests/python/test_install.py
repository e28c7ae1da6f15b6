# The installed package: `cmake --install` lays it out where the interpreter
# looks for that prefix, and it imports and registers its pytest plugin from
# there, with nothing of the build tree on the path.
import os
import subprocess
import sys
from pathlib import Path

import pytest

PY_VERSION = f"{sys.version_info.major}.{sys.version_info.minor}"


def install(prefix: str, destdir: Path) -> Path:
    build = os.environ.get("TQ20_BUILD_DIR")
    cmake = os.environ.get("TQ20_CMAKE", "cmake")
    if not build:
        pytest.fail("TQ20_BUILD_DIR names no build tree (ctest sets it)")
    env = dict(os.environ, DESTDIR=str(destdir))
    done = subprocess.run([cmake, "--install", build, "--prefix", prefix], env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return destdir / prefix.lstrip("/")


def clean_python(site: Path, code: str, cwd: Path) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PYTEST_"))}
    env["PYTHONPATH"] = str(site)
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=120)


@pytest.mark.parametrize("prefix,site", [
    ("/usr", "lib/python3/dist-packages"),
    ("/usr/local", f"lib/python{PY_VERSION}/dist-packages"),
    ("/opt/tq20", f"lib/python{PY_VERSION}/dist-packages"),
])
def test_installed_tree_imports(tmp_path, prefix, site):
    root = install(prefix, tmp_path / "stage")
    package = root / site / "tq20"
    assert sorted(p.name for p in package.iterdir() if not p.name.startswith("_tq20")) == [
        "__init__.py", "__init__.pyi", "py.typed", "pytest_plugin.py"]
    assert len(list(package.glob("_tq20.cpython-*.so"))) == 1
    done = clean_python(root / site, """
import importlib.metadata, tq20
print(tq20.__file__)
i = tq20.Instrument(); i.on(); i.frame(); print(i.state['currentScreen'])
print([e.value for e in importlib.metadata.entry_points(group='pytest11') if e.name.startswith('tq20')])
""", tmp_path)
    assert done.returncode == 0, done.stderr
    where, screen, plugins = done.stdout.splitlines()
    assert Path(where).is_relative_to(root / site)
    assert screen == "mainScreen"
    assert plugins == "['tq20.pytest_plugin']"


def test_installed_plugin_loads_by_itself(tmp_path):
    root = install("/usr/local", tmp_path / "stage")
    tests = tmp_path / "tests"
    tests.mkdir()
    (tests / "test_fixture.py").write_text(
        "def test_on(instrument):\n    instrument.frame()\n    assert instrument.state['currentScreen'] == 'mainScreen'\n")
    done = clean_python(root / f"lib/python{PY_VERSION}/dist-packages",
                        "import pytest, sys; sys.exit(pytest.main(['-q', '-p', 'no:cacheprovider', 'tests']))",
                        tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "1 passed" in done.stdout
