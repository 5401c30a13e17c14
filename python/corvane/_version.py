"""The client's version, which is the project's: the top CMakeLists.txt holds it.

Installed copies (the wheel, `cmake --install`, the .deb) have this module
replaced by one line, __version__ = "x.y.z", written when they were built; the
copy in the source tree reads the version from the project file two folders up.
"""

import os
import re


def _project_version():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        match = re.search(r"^project\(corvane\s+VERSION\s+(\d+\.\d+\.\d+)", f.read(), re.M)
    if not match:
        raise RuntimeError("no project(corvane VERSION x.y.z) in " + os.path.normpath(path))
    return match.group(1)


__version__ = _project_version()
