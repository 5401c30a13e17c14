"""Reading the per-user registry file that the library's self-registration writes.

The file is in the registry-export form:

    Windows Registry Editor Version 5.00

    [HKEY_CURRENT_USER\\Software\\Classes\\Corvane.MergeWordXML\\CLSID]
    @="{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}"

Only string values are read; other kinds (dword:, hex:...), their continuation
lines, comments and anything else are skipped, so that a file this reader does not
fully understand still yields the entries it needs. Key paths and value names
compare without regard to case.
"""

import errno
import os
import pwd
import stat

from . import _abi
from ._errors import ClassNotRegisteredError

_CLASSES = "hkey_current_user\\software\\classes\\"
_CLASSES_ALIASES = ("hkey_classes_root\\", "hkcu\\software\\classes\\", "hkcr\\")

REGDB_E_CLASSNOTREG = 0x80040154
REGDB_E_READREGDB = 0x80040150

# The largest registry file read, as the library reads it.
MAX_FILE_SIZE = 32 << 20
_MAX_LINKS = 16


def _home():
    home = os.environ.get("HOME")
    if home:
        return home
    try:
        return pwd.getpwuid(os.getuid()).pw_dir or None
    except KeyError:
        return None


def registry_path():
    """$CORVANE_REGISTRY when set and not empty, else
    $XDG_CONFIG_HOME/corvane/registry.reg when that is an absolute path (a
    relative one is ignored), else ~/.config/corvane/registry.reg, home being
    $HOME or the password database's: the library's rule."""
    explicit = os.environ.get("CORVANE_REGISTRY")
    if explicit:
        return explicit
    config = os.environ.get("XDG_CONFIG_HOME", "")
    if config.startswith("/"):
        return os.path.join(config, "corvane", "registry.reg")
    home = _home()
    if not home:
        raise ClassNotRegisteredError(
            REGDB_E_READREGDB, "finding the registry",
            "no home folder to keep the registry file in: set HOME or CORVANE_REGISTRY")
    return os.path.join(home, ".config", "corvane", "registry.reg")


def _follow_links(path):
    """The path that the symbolic links at `path` lead to, resolved once."""
    for _ in range(_MAX_LINKS):
        try:
            target = os.readlink(path)
        except OSError:
            return path
        path = target if target.startswith("/") else os.path.join(
            os.path.dirname(path) or ".", target)
    raise OSError(errno.ELOOP, "a chain of more than %d symbolic links" % _MAX_LINKS)


_KINDS = ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a FIFO"),
          (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
          (stat.S_ISSOCK, "a socket"))


def _read(path):
    """The bytes of the regular file at `path` (links resolved once, opened
    without following one or waiting on a FIFO), at most MAX_FILE_SIZE."""
    path = _follow_links(path)
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            kind = next((k for test, k in _KINDS if test(st.st_mode)), "not a regular file")
            raise OSError(errno.EINVAL, "the registry path is %s, not a regular file" % kind)
        if st.st_size > MAX_FILE_SIZE:
            raise OSError(errno.EFBIG, "larger than the %d MiB a registry file may be"
                          % (MAX_FILE_SIZE >> 20))
        chunks = []
        size = 0
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return b"".join(chunks)
            size += len(chunk)
            if size > MAX_FILE_SIZE:
                raise OSError(errno.EFBIG, "larger than the %d MiB a registry file may be"
                              % (MAX_FILE_SIZE >> 20))
            chunks.append(chunk)
    finally:
        os.close(fd)


def _quoted(line, start):
    """The string that starts with the quote at line[start], unescaped, and the
    index after its closing quote; None when it does not close."""
    out = []
    i = start + 1
    while i < len(line):
        c = line[i]
        if c == '"':
            return "".join(out), i + 1
        if c == "\\" and i + 1 < len(line):
            i += 1
            c = line[i]
        out.append(c)
        i += 1
    return None


def _value(line):
    """(name, text) of a string value line; name is "" for @. None for any other
    line, and for values that are not strings."""
    if line.startswith("@"):
        name, rest = "", line[1:]
    elif line.startswith('"'):
        parsed = _quoted(line, 0)
        if parsed is None:
            return None
        name, end = parsed
        rest = line[end:]
    else:
        return None
    rest = rest.lstrip()
    if not rest.startswith("="):
        return None
    rest = rest[1:].lstrip()
    if not rest.startswith('"'):
        return None  # dword:, hex:, a deletion (-) ...
    parsed = _quoted(rest, 0)
    if parsed is None or rest[parsed[1]:].strip():
        return None
    return name, parsed[0]


def _key(path):
    """The lower-case key path relative to the classes root, or None for a key
    elsewhere."""
    path = path.lower()
    if path.startswith(_CLASSES):
        return path[len(_CLASSES):]
    for alias in _CLASSES_ALIASES:
        if path.startswith(alias):
            return path[len(alias):]
    return None


def parse(text):
    """{lower-case key path under the classes root: {lower-case value name: text}}."""
    keys = {}
    current = None
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("["):
            end = line.rfind("]")
            # [-KEY] asks an import to delete the key: it holds nothing.
            path = line[1:end] if end > 0 and not line.startswith("[-") else None
            current = None if path is None else _key(path)
            if current is not None:
                keys.setdefault(current, {})
            continue
        if current is None:
            continue
        value = _value(line)
        if value is not None:
            keys[current][value[0].lower()] = value[1]
    return keys


class Registry:
    """The classes of one registry file."""

    def __init__(self, path=None):
        self.path = path or registry_path()
        try:
            data = _read(self.path)
        except (FileNotFoundError, NotADirectoryError):
            raise ClassNotRegisteredError(
                REGDB_E_CLASSNOTREG, "reading the registry",
                "no registry file at %s: register the library first "
                "(corvane.register() or 'corvane register'), or set CORVANE_REGISTRY"
                % self.path) from None
        except OSError as e:
            raise ClassNotRegisteredError(
                REGDB_E_READREGDB, "reading the registry",
                "%s: %s" % (self.path, e.strerror or e)) from None
        if data.startswith((b"\xff\xfe", b"\xfe\xff")):
            text = data.decode("utf-16", "replace")
        else:
            text = data.decode("utf-8-sig", "replace")
        self.keys = parse(text)

    def value(self, key, name=""):
        return self.keys.get(key.lower(), {}).get(name.lower())

    def clsid_of(self, progid_or_clsid):
        """The CLSID a ProgID or a CLSID string ("{...}" or without braces) names."""
        try:
            return _abi.GUID.parse(progid_or_clsid)
        except ValueError:
            pass
        text = self.value(progid_or_clsid + "\\CLSID")
        if text is None:
            raise ClassNotRegisteredError(
                REGDB_E_CLASSNOTREG, "looking up %s" % progid_or_clsid,
                "the registry file %s has no ProgID %s" % (self.path, progid_or_clsid))
        try:
            return _abi.GUID.parse(text)
        except ValueError:
            raise ClassNotRegisteredError(
                REGDB_E_CLASSNOTREG, "looking up %s" % progid_or_clsid,
                "the registry file %s gives %s the CLSID %r, which is not a GUID"
                % (self.path, progid_or_clsid, text)) from None

    def library_of(self, clsid):
        """The path of the in-process server library registered for `clsid`."""
        path = self.value("CLSID\\%s\\InprocServer32" % clsid)
        if not path:
            raise ClassNotRegisteredError(
                REGDB_E_CLASSNOTREG, "looking up %s" % clsid,
                "the registry file %s has no in-process server for the class"
                % self.path)
        return path
