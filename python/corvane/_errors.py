"""Exceptions raised for failed calls, and the names of the common result codes."""

# name, meaning
_CODES = {
    0x80004001: ("E_NOTIMPL", "not implemented"),
    0x80004002: ("E_NOINTERFACE", "no such interface supported"),
    0x80004003: ("E_POINTER", "invalid pointer"),
    0x80004004: ("E_ABORT", "operation aborted"),
    0x80004005: ("E_FAIL", "unspecified failure"),
    0x8000FFFF: ("E_UNEXPECTED", "catastrophic failure"),
    0x80070005: ("E_ACCESSDENIED", "access denied"),
    0x8007000E: ("E_OUTOFMEMORY", "out of memory"),
    0x80070057: ("E_INVALIDARG", "one or more arguments are invalid"),
    0x8007007E: ("ERROR_MOD_NOT_FOUND", "the library could not be found"),
    0x800700C1: ("ERROR_BAD_EXE_FORMAT", "the library could not be loaded"),
    0x80040110: ("CLASS_E_NOAGGREGATION", "the class does not support aggregation"),
    0x80040111: ("CLASS_E_CLASSNOTAVAILABLE", "the library does not provide this class"),
    0x80040150: ("REGDB_E_READREGDB", "could not read the registry"),
    0x80040151: ("REGDB_E_WRITEREGDB", "could not write the registry"),
    0x80040153: ("REGDB_E_INVALIDVALUE", "invalid value in the registry"),
    0x80040154: ("REGDB_E_CLASSNOTREG", "class not registered"),
    # The same number is SELFREG_E_TYPELIB when self-registration returns it.
    0x80040200: ("CONNECT_E_NOCONNECTION", "no such connection"),
    0x80040201: ("SELFREG_E_CLASS", "could not register the class"),
    0x80040202: ("CONNECT_E_CANNOTCONNECT", "the sink does not support the event interface"),
    0x80020001: ("DISP_E_UNKNOWNINTERFACE", "unknown interface"),
    0x80020003: ("DISP_E_MEMBERNOTFOUND", "member not found"),
    0x80020004: ("DISP_E_PARAMNOTFOUND", "parameter not found"),
    0x80020005: ("DISP_E_TYPEMISMATCH", "type mismatch"),
    0x80020006: ("DISP_E_UNKNOWNNAME", "unknown name"),
    0x80020007: ("DISP_E_NONAMEDARGS", "no named arguments"),
    0x80020008: ("DISP_E_BADVARTYPE", "bad variable type"),
    0x80020009: ("DISP_E_EXCEPTION", "exception occurred"),
    0x8002000A: ("DISP_E_OVERFLOW", "out of present range"),
    0x8002000B: ("DISP_E_BADINDEX", "invalid index"),
    0x8002000E: ("DISP_E_BADPARAMCOUNT", "invalid number of parameters"),
    0x8002000F: ("DISP_E_PARAMNOTOPTIONAL", "parameter not optional"),
    0x8002802B: ("TYPE_E_ELEMENTNOTFOUND", "element not found"),
    0x8001010E: ("RPC_E_WRONG_THREAD", "the object belongs to another thread"),
}


def unsigned(hresult):
    return hresult & 0xFFFFFFFF


def signed(hresult):
    value = unsigned(hresult)
    return value - 0x100000000 if value & 0x80000000 else value


def failed(hresult):
    return signed(hresult) < 0


def describe(hresult):
    """(name, meaning) of a result code; (None, None) when the table lacks it."""
    return _CODES.get(unsigned(hresult), (None, None))


class AutomationError(Exception):
    """A call into the library failed.

    hresult is the result code as an unsigned number (0x80020006), hresult_signed
    the same as the signed 32-bit HRESULT (-2147352570); name and meaning are
    those of the common codes (None for others); operation names the call and
    detail what it was about; description is the object's own text when it gave
    one (DISP_E_EXCEPTION)."""

    def __init__(self, hresult, operation, detail=None, description=None):
        self.hresult = unsigned(hresult)
        self.hresult_signed = signed(hresult)
        self.name, self.meaning = describe(hresult)
        self.operation = operation
        self.description = description
        self.detail = detail
        text = operation
        if detail:
            text += ": " + detail
        text += ": 0x%08X (%d)" % (self.hresult, self.hresult_signed)
        if self.name:
            text += " %s: %s" % (self.name, self.meaning)
        if description:
            text += "; the object says: " + description
        super().__init__(text)


class ClassNotRegisteredError(AutomationError):
    """The registry file is missing, unreadable, or does not name the class or
    its library."""


class LibraryLoadError(AutomationError):
    """The class's library could not be loaded; the message carries the loader's
    reason."""


def check(hresult, operation, detail=None):
    if failed(hresult):
        raise AutomationError(hresult, operation, detail)
    return hresult
