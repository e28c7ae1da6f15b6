"""Builds the Python module tq20 through the project's CMake build.

    pip install --no-build-isolation .

configures a build folder of its own with only what the module needs (no
window, tests or benchmarks), builds the target tq20_python for the running
interpreter and takes the package from the folder the build lays it out in.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


def project_version() -> str:
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(tq20 VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("cmake is missing: apt-get install cmake (./tq20.sh run installs it)")
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            cmake, "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DTQ20_BUILD_PYTHON=ON", "-DTQ20_BUILD_APP=OFF", "-DTQ20_BUILD_TESTS=OFF",
            "-DTQ20_BUILD_BENCH=OFF",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build), "--target", "tq20_python"], check=True)
        # The whole package as the build laid it out, the extension with it.
        target = Path(self.get_ext_fullpath(ext.name)).parent
        shutil.copytree(build / "python" / "tq20", target, dirs_exist_ok=True)


setup(
    version=project_version(),
    packages=["tq20"],
    package_dir={"tq20": "python/tq20"},
    package_data={"tq20": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("tq20._tq20")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
