"""The package's own build backend: standard library only.

pip builds a wheel to install a source folder. With the usual backends that needs
setuptools and, before setuptools 70.1, the wheel package: neither is in a fresh
virtual environment, and fetching them is what `--no-build-isolation` is there to
avoid. This package is one folder of Python files and a version, so the wheel is
written here directly: the files, METADATA, WHEEL and RECORD, in a zip.

Implements build_wheel, build_sdist, build_editable and the metadata hooks.
"""

import base64
import hashlib
import io
import os
import runpy
import tarfile
import zipfile

NAME = "corvane"
SUMMARY = "Python client of Corvane's in-process automation server (libcorvane.so)"
REQUIRES_PYTHON = ">=3.8"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = os.path.join(ROOT, NAME)
TAG = "py3-none-any"
# Every entry gets this time, so one source gives one wheel, byte for byte.
DATE = (1980, 1, 1, 0, 0, 0)


def _version():
    # corvane/_version.py reads the project's version in a source tree and holds
    # it as it stands in an sdist: running it covers both.
    return runpy.run_path(os.path.join(PACKAGE, "_version.py"))["__version__"]


def _version_module():
    """What an installed copy gets as corvane/_version.py: the version, fixed."""
    return f'__version__ = "{_version()}"\n'.encode("utf-8")


def _license_path():
    # The project's LICENSE, one folder up in the source tree, beside
    # pyproject.toml in an sdist.
    inside = os.path.join(ROOT, "LICENSE")
    return inside if os.path.exists(inside) else os.path.join(os.path.dirname(ROOT), "LICENSE")


def _metadata():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {_version()}\n"
        f"Summary: {SUMMARY}\n"
        f"Requires-Python: {REQUIRES_PYTHON}\n"
        "License: MIT\n"
        "Classifier: License :: OSI Approved :: MIT License\n"
        "Classifier: Programming Language :: Python :: 3\n"
        "Classifier: Operating System :: POSIX :: Linux\n"
        "Description-Content-Type: text/markdown\n"
        "\n" + readme)


def _wheel_file():
    return ("Wheel-Version: 1.0\n"
            "Generator: corvane_build\n"
            "Root-Is-Purelib: true\n"
            f"Tag: {TAG}\n")


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _package_files():
    """(archive name, path) of every module of the package, in a fixed order."""
    files = []
    for folder, dirs, names in os.walk(PACKAGE):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(names):
            if name.endswith(".py"):
                path = os.path.join(folder, name)
                files.append((os.path.relpath(path, ROOT).replace(os.sep, "/"), path))
    return files


def _hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _write_wheel(folder, entries):
    """Writes entries (archive name, bytes) and the dist-info files as a wheel."""
    info = _dist_info()
    entries = list(entries) + [
        (f"{info}/METADATA", _metadata().encode("utf-8")),
        (f"{info}/WHEEL", _wheel_file().encode("utf-8")),
        (f"{info}/top_level.txt", f"{NAME}\n".encode("utf-8")),
        (f"{info}/LICENSE", _read(_license_path())),
    ]
    record = "".join(f"{name},{_hash(data)},{len(data)}\n" for name, data in entries)
    record += f"{info}/RECORD,,\n"
    entries.append((f"{info}/RECORD", record.encode("utf-8")))

    wheel_name = f"{NAME}-{_version()}-{TAG}.whl"
    with zipfile.ZipFile(os.path.join(folder, wheel_name), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        for name, data in entries:
            member = zipfile.ZipInfo(name, DATE)
            member.external_attr = 0o644 << 16
            member.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(member, data)
    return wheel_name


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _package_entries():
    """(archive name, bytes) of the package's modules, the version fixed."""
    return [(name, _version_module() if name == f"{NAME}/_version.py" else _read(path))
            for name, path in _package_files()]


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _package_entries())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file puts the source folder itself on sys.path.
    return _write_wheel(wheel_directory, [(f"__editable__.{NAME}.pth",
                                           (ROOT + "\n").encode("utf-8"))])


def _prepare_metadata(metadata_directory):
    info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(info, exist_ok=True)
    for name, text in (("METADATA", _metadata()), ("WHEEL", _wheel_file())):
        with open(os.path.join(info, name), "w", encoding="utf-8") as f:
            f.write(text)
    return _dist_info()


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _prepare_metadata(metadata_directory)


def prepare_metadata_for_build_editable(metadata_directory, config_settings=None):
    return _prepare_metadata(metadata_directory)


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    sources = [("pyproject.toml", os.path.join(ROOT, "pyproject.toml")),
               ("README.md", os.path.join(ROOT, "README.md")),
               ("LICENSE", _license_path()),
               ("build_backend/corvane_build.py", os.path.abspath(__file__))]
    entries = [("PKG-INFO", _metadata().encode("utf-8"))]
    entries += [(n, _read(p)) for n, p in sources] + _package_entries()
    name = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz",
                      format=tarfile.PAX_FORMAT) as tar:
        for member_name, data in entries:
            member = tarfile.TarInfo(f"{base}/{member_name}")
            member.size = len(data)
            member.mode = 0o644
            member.mtime = 315532800
            tar.addfile(member, io.BytesIO(data))
    return name
