"""Python client of Corvane's automation interface.

Drives the MergeWordXML object of libcorvane.so in process, through the
library's binary automation interface, with ctypes and nothing else:

    import corvane

    corvane.register()                       # once: writes the registry file
    merge = corvane.Dispatch("Corvane.MergeWordXML")
    merge.saveAuto = True
    merge.OutputFileName = "Invoice"
    merge.ExecuteMergeXML("/data/invoices.xml", "/models/invoice.dotx")
    merge.close()

Errors of a merge never fail a call; they arrive as the ExecutionError event, which
DispatchWithEvents hands to a handler class's OnExecutionError(self, text).

The registry file is $CORVANE_REGISTRY when set and not empty, else
$XDG_CONFIG_HOME/corvane/registry.reg when that is an absolute path, else
~/.config/corvane/registry.reg: the same file the library's self-registration
writes. It must be a regular file of at most 32 MiB.

Threads: an object belongs to the thread that created it. Calls from any other
thread fail with AutomationError RPC_E_WRONG_THREAD (0x8001010E) and do nothing;
events are raised on the object's own thread, inside ExecuteMergeXML. Create
objects on the thread that uses them, one per thread if several threads merge.

Failed calls raise AutomationError (hresult, hresult_signed, name, meaning);
ClassNotRegisteredError and LibraryLoadError, both AutomationErrors, tell why an
object could not be created. A name the object does not know raises
AttributeError.
"""

import os

from ._version import __version__
from ._errors import AutomationError, ClassNotRegisteredError, LibraryLoadError
from ._client import AutomationObject, Dispatch, DispatchWithEvents, EventObject
from ._registry import registry_path
from . import _library
from ._errors import check as _check

__all__ = ["__version__", "AutomationError", "ClassNotRegisteredError", "LibraryLoadError",
           "AutomationObject", "EventObject", "Dispatch", "DispatchWithEvents", "register",
           "unregister", "registry_path", "default_library"]

default_library = _library.default_library


def _self_registration(export, library):
    path = os.fspath(library) if library is not None else _library.default_library()
    loaded = _library.load(path)
    _check(getattr(loaded, export)(), export, loaded.path)
    return loaded.path


def register(library=None):
    """Registers the MergeWordXML class of `library` (a path; by default
    $CORVANE_LIBRARY, else the library built in this checkout, else libcorvane.so.0
    as the loader finds it) in the registry file, through the library's
    DllRegisterServer. Returns the path loaded."""
    return _self_registration("DllRegisterServer", library)


def unregister(library=None):
    """Removes the class's entries from the registry file, through the library's
    DllUnregisterServer. Returns the path loaded."""
    return _self_registration("DllUnregisterServer", library)
