"""Loading libcorvane.so and the exports the client calls: class objects,
self-registration, strings and variants."""

import ctypes
import ctypes.util
import os
import threading
from ctypes import POINTER, c_void_p

from . import _abi
from ._errors import LibraryLoadError

ERROR_MOD_NOT_FOUND = 0x8007007E
ERROR_BAD_EXE_FORMAT = 0x800700C1

# name: (result type, argument types...)
_EXPORTS = {
    "DllGetClassObject": (_abi.HRESULT, POINTER(_abi.GUID), POINTER(_abi.GUID),
                          POINTER(c_void_p)),
    "DllCanUnloadNow": (_abi.HRESULT,),
    "DllRegisterServer": (_abi.HRESULT,),
    "DllUnregisterServer": (_abi.HRESULT,),
    "SysAllocString": (c_void_p, c_void_p),
    "SysAllocStringLen": (c_void_p, c_void_p, _abi.UINT),
    "SysFreeString": (None, c_void_p),
    "SysStringLen": (_abi.UINT, c_void_p),
    "VariantInit": (None, POINTER(_abi.VARIANT)),
    "VariantClear": (_abi.HRESULT, POINTER(_abi.VARIANT)),
}

# What to do when the library is not where the registry file or the default
# says.
_MISSING_HINT = ("build it (scripts/demo, or cmake --build build --target corvane) or install "
                 "Corvane, then run `corvane register` (or corvane.register(PATH)); "
                 "$CORVANE_LIBRARY names a library elsewhere")

_PACKAGE = os.path.dirname(os.path.abspath(__file__))
# The library built in this checkout, for a package used from python/.
_CHECKOUT_LIBRARY = os.path.join(_PACKAGE, "..", "..", "build", "component", "libcorvane.so")


def _installed_library():
    """The library installed with this copy (`cmake --install`, the .deb), or None."""
    try:
        from ._install import LIBRARY
    except ImportError:
        return None
    return os.path.normpath(os.path.join(_PACKAGE, LIBRARY))


def default_library():
    """$CORVANE_LIBRARY, else the library built in this checkout, else the one
    installed with this copy of the client, else the one the loader finds by name."""
    explicit = os.environ.get("CORVANE_LIBRARY")
    if explicit:
        return explicit
    if os.path.exists(_CHECKOUT_LIBRARY):
        return os.path.normpath(_CHECKOUT_LIBRARY)
    installed = _installed_library()
    if installed and os.path.exists(installed):
        return installed
    return ctypes.util.find_library("corvane") or "libcorvane.so.0"


class Library:
    """One loaded libcorvane.so. Never unloaded: objects, class factories and
    sinks may hold code of it for as long as the process runs."""

    def __init__(self, path):
        self.path = path
        try:
            self.dll = ctypes.CDLL(path)
        except OSError as e:
            if os.sep in path:
                missing = not os.path.exists(path)
            else:
                missing = "No such file" in str(e)
            detail = str(e)
            if missing:
                detail += "; " + _MISSING_HINT
            raise LibraryLoadError(ERROR_BAD_EXE_FORMAT if not missing else ERROR_MOD_NOT_FOUND,
                                   "loading the library", detail) from None

    def __getattr__(self, name):
        # Exports are bound on first use, so that a library lacking one still
        # serves the calls that do not need it.
        if name not in _EXPORTS:
            raise AttributeError(name)
        try:
            function = getattr(self.dll, name)
        except AttributeError:
            raise LibraryLoadError(ERROR_BAD_EXE_FORMAT, "loading the library",
                                   "%s does not export %s" % (self.path, name)) from None
        function.restype = _EXPORTS[name][0]
        function.argtypes = _EXPORTS[name][1:]
        self.__dict__[name] = function
        return function

    def alloc_string(self, text):
        """A BSTR holding `text`; the caller frees it with SysFreeString."""
        buffer, units = _abi.olestr(text)
        bstr = self.SysAllocStringLen(buffer, units)
        if not bstr:
            raise MemoryError("SysAllocStringLen of %d units failed" % units)
        return bstr

    def read_string(self, bstr):
        """The text of a BSTR (a null BSTR reads as "")."""
        if not bstr:
            return ""
        units = self.SysStringLen(bstr)
        data = ctypes.string_at(bstr, units * 2)
        return data.decode("utf-16-le", "surrogatepass")


_libraries = {}
_lock = threading.Lock()


def load(path):
    """The library at `path`, loaded once per process."""
    key = os.path.realpath(path) if os.sep in path else path
    with _lock:
        library = _libraries.get(key)
        if library is None:
            library = _libraries[key] = Library(path)
        return library

