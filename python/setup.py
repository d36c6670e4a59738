"""Builds the package with libtessary.so inside it.

The build runs CMake on the project (the directory above this one, or
TESSARY_SOURCE_DIR when that is set, e.g. when this directory was copied
elsewhere), builds the shared library alone in Release, and puts it into
the package next to __init__.py, where the module looks first.  Ninja is
used when it is installed.  The wheel is then specific to the platform.
"""

import os
import pathlib
import re
import shutil
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = pathlib.Path(__file__).resolve().parent

# Before version 70.1 setuptools makes wheels with the wheel package's
# command; without it pip's message is only "invalid command 'bdist_wheel'".
try:
    import setuptools.command.bdist_wheel  # noqa: F401
except ImportError:
    try:
        import wheel.bdist_wheel  # noqa: F401
    except ImportError:
        raise SystemExit("building tessary needs the wheel package: apt-get install python3-wheel "
                         "(or pip install wheel)") from None


def is_project(path):
    cmakelists = path / "CMakeLists.txt"
    return cmakelists.is_file() and re.search(r"project\(\s*tessary\b", cmakelists.read_text()) is not None


def project_root():
    """The tessary source tree: TESSARY_SOURCE_DIR if set, else the parent
    of this directory.  Raises RuntimeError when neither is one."""
    env = os.environ.get("TESSARY_SOURCE_DIR")
    root = pathlib.Path(env).resolve() if env else HERE.parent
    if not is_project(root):
        raise RuntimeError(
            "%s is not the tessary source tree (no CMakeLists.txt with project(tessary)); "
            "build from python/ inside it, or set TESSARY_SOURCE_DIR to it" % root)
    return root


def project_version():
    """The version of project() in the top CMakeLists.txt, which the
    library and the program carry too."""
    try:
        text = (project_root() / "CMakeLists.txt").read_text()
    except RuntimeError:
        # An sdist's metadata step without the tree: the build step fails
        # with the message above.
        return "0"
    m = re.search(r"project\(\s*tessary\s+VERSION\s+([0-9.]+)", text)
    return m.group(1) if m else "0"


class BuildWithLibrary(build_py):
    """build_py, then the library into the built package."""

    def run(self):
        super().run()
        root = project_root()
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("cmake is not installed (apt-get install cmake)")
        build_temp = pathlib.Path(self.get_finalized_command("build").build_temp).resolve()
        work = build_temp / "cmake"
        # A build directory left by another tree (this one copied or
        # moved) is refused by CMake: start again there.
        cache = work / "CMakeCache.txt"
        if cache.exists():
            home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(), re.MULTILINE)
            if home is None or pathlib.Path(home.group(1)).resolve() != root:
                shutil.rmtree(work)
        configure = [cmake, "-S", str(root), "-B", str(work), "-DCMAKE_BUILD_TYPE=Release",
                     "-DTESSARY_TESTS=OFF"]
        # A build directory keeps the generator it was made with.
        if shutil.which("ninja") and not (work / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(work), "--target", "tessary",
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = work / "libtessary.so"
        if not built.exists():
            raise RuntimeError("the build made no %s" % built)
        # An editable install imports the module from this directory, so
        # the library goes next to it here.
        if getattr(self, "editable_mode", False):
            target = HERE / "tessary" / "libtessary.so"
        else:
            target = pathlib.Path(self.build_lib) / "tessary" / "libtessary.so"
        target.parent.mkdir(parents=True, exist_ok=True)
        # The real file, not the link chain: the package holds one library.
        shutil.copyfile(built.resolve(), target)


class BinaryDistribution(Distribution):
    """The package holds a compiled library: its wheel is not pure."""

    def has_ext_modules(self):
        return True


setup(version=project_version(), cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
