"""The binary automation interface as ctypes sees it: scalar types, GUID,
VARIANT, DISPPARAMS, EXCEPINFO, the constants the client uses, and calls through
an interface's function table.

Layouts are those of include/corvane/automation.h on x86-64 System V. HRESULT is
a 32-bit int (c_long would be 64 bits here), OLECHAR is a 16-bit unit (c_wchar is
32 bits here), so strings are built and read as UTF-16 by hand.
"""

import ctypes
import uuid
from ctypes import (CFUNCTYPE, POINTER, Structure, Union, c_int16, c_int32, c_int64,
                    c_uint8, c_uint16, c_uint32, c_uint64, c_void_p, c_double, c_float)

HRESULT = c_int32
ULONG = c_uint32
UINT = c_uint32
DISPID = c_int32
LCID = c_uint32
WORD = c_uint16
VARTYPE = c_uint16
VARIANT_BOOL = c_int16


class GUID(Structure):
    _fields_ = [("Data1", c_uint32), ("Data2", c_uint16), ("Data3", c_uint16),
                ("Data4", c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        """A GUID from "{xxxxxxxx-...}" or the same without braces; ValueError
        for anything else."""
        s = text.strip()
        if s.startswith("{") and s.endswith("}"):
            s = s[1:-1]
        if len(s) != 36 or s.count("-") != 4:
            raise ValueError("not a GUID: %r" % text)
        # bytes_le is the in-memory layout of the struct on a little-endian machine.
        return cls.from_buffer_copy(uuid.UUID(s).bytes_le)

    def __str__(self):
        return "{%s}" % str(uuid.UUID(bytes_le=bytes(self))).upper()

    def __eq__(self, other):
        return isinstance(other, GUID) and bytes(self) == bytes(other)

    def __hash__(self):
        return hash(bytes(self))


class _VariantValue(Union):
    _fields_ = [("llVal", c_int64), ("ullVal", c_uint64), ("lVal", c_int32),
                ("ulVal", c_uint32), ("iVal", c_int16), ("uiVal", c_uint16),
                ("cVal", ctypes.c_int8), ("bVal", c_uint8), ("fltVal", c_float),
                ("dblVal", c_double), ("boolVal", VARIANT_BOOL), ("scode", c_int32),
                ("bstrVal", c_void_p), ("punkVal", c_void_p), ("pdispVal", c_void_p),
                ("byref", c_void_p), ("brecVal", c_void_p * 2)]


class VARIANT(Structure):
    _anonymous_ = ("u",)
    _fields_ = [("vt", VARTYPE), ("wReserved1", WORD), ("wReserved2", WORD),
                ("wReserved3", WORD), ("u", _VariantValue)]


assert ctypes.sizeof(VARIANT) == 24


class DISPPARAMS(Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(DISPID)),
                ("cArgs", UINT), ("cNamedArgs", UINT)]


class EXCEPINFO(Structure):
    pass


EXCEPINFO._fields_ = [("wCode", WORD), ("wReserved", WORD), ("bstrSource", c_void_p),
                      ("bstrDescription", c_void_p), ("bstrHelpFile", c_void_p),
                      ("dwHelpContext", c_uint32), ("pvReserved", c_void_p),
                      ("pfnDeferredFillIn", CFUNCTYPE(HRESULT, POINTER(EXCEPINFO))),
                      ("scode", c_int32)]

S_OK = 0
S_FALSE = 1

VT_EMPTY = 0
VT_NULL = 1
VT_I2 = 2
VT_I4 = 3
VT_R4 = 4
VT_R8 = 5
VT_BSTR = 8
VT_DISPATCH = 9
VT_ERROR = 10
VT_BOOL = 11
VT_VARIANT = 12
VT_UNKNOWN = 13
VT_I1 = 16
VT_UI1 = 17
VT_UI2 = 18
VT_UI4 = 19
VT_I8 = 20
VT_UI8 = 21
VT_INT = 22
VT_UINT = 23
VT_BYREF = 0x4000

VARIANT_TRUE = -1
VARIANT_FALSE = 0

DISPATCH_METHOD = 0x1
DISPATCH_PROPERTYGET = 0x2
DISPATCH_PROPERTYPUT = 0x4
DISPID_UNKNOWN = -1
DISPID_PROPERTYPUT = -3

CLSID_MergeWordXML = GUID.parse("{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}")
DIID___MergeWordXML = GUID.parse("{3BFEA126-F026-49AE-9D92-C3E94242F962}")
# The progress events (RecordDone, DocumentSaved), on a connection point of their own.
DIID___MergeWordXML2 = GUID.parse("{0D5DBEE6-A1A2-451A-958E-D285BAA67A91}")
IID_NULL = GUID()
IID_IUnknown = GUID.parse("{00000000-0000-0000-C000-000000000046}")
IID_IDispatch = GUID.parse("{00020400-0000-0000-C000-000000000046}")
IID_IClassFactory = GUID.parse("{00000001-0000-0000-C000-000000000046}")
IID_IConnectionPointContainer = GUID.parse("{B196B284-BAB4-101A-B69C-00AA00341D07}")
IID_IConnectionPoint = GUID.parse("{B196B286-BAB4-101A-B69C-00AA00341D07}")

# Slots in the function tables: IUnknown's three first, then each interface's own.
QUERY_INTERFACE, ADD_REF, RELEASE = 0, 1, 2
GET_TYPE_INFO_COUNT, GET_TYPE_INFO, GET_IDS_OF_NAMES, INVOKE = 3, 4, 5, 6
CREATE_INSTANCE = 3
FIND_CONNECTION_POINT = 4
ADVISE, UNADVISE = 5, 6

# The signatures of the slots the client calls (after the interface pointer).
SIGNATURES = {
    "QueryInterface": (QUERY_INTERFACE, HRESULT, (POINTER(GUID), POINTER(c_void_p))),
    "AddRef": (ADD_REF, ULONG, ()),
    "Release": (RELEASE, ULONG, ()),
    "GetIDsOfNames": (GET_IDS_OF_NAMES, HRESULT,
                      (POINTER(GUID), POINTER(c_void_p), UINT, LCID, POINTER(DISPID))),
    "Invoke": (INVOKE, HRESULT,
               (DISPID, POINTER(GUID), LCID, WORD, POINTER(DISPPARAMS), POINTER(VARIANT),
                POINTER(EXCEPINFO), POINTER(UINT))),
    "CreateInstance": (CREATE_INSTANCE, HRESULT,
                       (c_void_p, POINTER(GUID), POINTER(c_void_p))),
    "FindConnectionPoint": (FIND_CONNECTION_POINT, HRESULT,
                            (POINTER(GUID), POINTER(c_void_p))),
    "Advise": (ADVISE, HRESULT, (c_void_p, POINTER(c_uint32))),
    "Unadvise": (UNADVISE, HRESULT, (c_uint32,)),
}
_PROTOTYPES = {name: CFUNCTYPE(restype, c_void_p, *argtypes)
               for name, (_, restype, argtypes) in SIGNATURES.items()}


def call(pointer, name, *args):
    """Calls method `name` of the interface at address `pointer`."""
    table = ctypes.cast(pointer, POINTER(POINTER(c_void_p)))[0]
    function = _PROTOTYPES[name](table[SIGNATURES[name][0]])
    return function(pointer, *args)


def olestr(text):
    """A zero-terminated UTF-16 buffer holding `text` (lone surrogates pass)."""
    data = text.encode("utf-16-le", "surrogatepass")
    units = len(data) // 2
    buffer = (c_uint16 * (units + 1))()
    ctypes.memmove(buffer, data, len(data))
    return buffer, units
