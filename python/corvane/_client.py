"""Automation objects driven by name through IDispatch, and the event sink that
receives their events: ExecutionError, RecordDone and DocumentSaved."""

import ctypes
import json
import os
import sys
import threading
import weakref
from ctypes import CFUNCTYPE, POINTER, Structure, byref, c_uint32, c_void_p

from . import _abi, _library, _registry
from ._abi import call
from ._errors import AutomationError, check, failed

E_POINTER = 0x80004003
E_NOINTERFACE = 0x80004002
E_FAIL = 0x80004005
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_EXCEPTION = 0x80020009
DISP_E_BADINDEX = 0x8002000B
DISP_E_BADPARAMCOUNT = 0x8002000E
DISP_E_PARAMNOTOPTIONAL = 0x8002000F

# Members of MergeWordXML that are methods; every other member is a property.
# Reading a property runs nothing, so a name outside this list is first read as a
# property, and taken for a method when the object says it is no property.
_METHODS = frozenset(("executemergexml", "cancelmerge", "check"))

_KINDS = {_abi.DISPATCH_METHOD: "method call", _abi.DISPATCH_PROPERTYGET: "property get",
          _abi.DISPATCH_PROPERTYPUT: "property put"}

_DISPID_EXECUTION_ERROR = 1
_DISPID_RECORD_DONE = 2
_DISPID_DOCUMENT_SAVED = 3
_EVENT_NAMES = {"executionerror": _DISPID_EXECUTION_ERROR, "recorddone": _DISPID_RECORD_DONE,
                "documentsaved": _DISPID_DOCUMENT_SAVED}
# The handler method each event calls, and how many arguments it takes.
_HANDLERS = {_DISPID_EXECUTION_ERROR: ("OnExecutionError", 1),
             _DISPID_RECORD_DONE: ("OnRecordDone", 2),
             _DISPID_DOCUMENT_SAVED: ("OnDocumentSaved", 1)}


def _hr(code):
    """An unsigned result code as the signed value a callback returns."""
    return code - 0x100000000 if code & 0x80000000 else code


def _create(name):
    """(library, IDispatch pointer) of a new object of the class `name` (a ProgID
    or a CLSID) as the registry file registers it."""
    registry = _registry.Registry()
    clsid = registry.clsid_of(name)
    library = _library.load(registry.library_of(clsid))
    factory = c_void_p()
    check(library.DllGetClassObject(byref(clsid), byref(_abi.IID_IClassFactory),
                                    byref(factory)),
          "DllGetClassObject", "class %s in %s" % (clsid, library.path))
    if not factory.value:
        raise AutomationError(E_POINTER, "DllGetClassObject", "no class factory returned")
    try:
        instance = c_void_p()
        check(call(factory.value, "CreateInstance", None, byref(_abi.IID_IDispatch),
                   byref(instance)),
              "IClassFactory.CreateInstance", "class %s" % clsid)
        if not instance.value:
            raise AutomationError(E_POINTER, "IClassFactory.CreateInstance",
                                  "no object returned")
    finally:
        call(factory.value, "Release")
    return library, instance.value


# Members that take a 64-bit integer: an int past 32 bits goes to them as one,
# and to any other member as an OverflowError.
_WIDE_MEMBERS = frozenset(("maxdatasize",))


def _to_variant(library, value, variant, strings, wide=False):
    """Fills `variant` from a Python value; BSTRs made go to `strings`."""
    if isinstance(value, os.PathLike):
        value = os.fspath(value)
        if isinstance(value, bytes):
            value = os.fsdecode(value)
    if isinstance(value, bool):
        variant.vt = _abi.VT_BOOL
        variant.boolVal = _abi.VARIANT_TRUE if value else _abi.VARIANT_FALSE
    elif isinstance(value, int):
        if -2**31 <= value < 2**31:
            variant.vt = _abi.VT_I4
            variant.lVal = value
        elif wide and -2**63 <= value < 2**63:
            variant.vt = _abi.VT_I8
            variant.llVal = value
        else:
            raise OverflowError("%d does not fit a %d-bit integer argument"
                                % (value, 64 if wide else 32))
    elif isinstance(value, float):
        variant.vt = _abi.VT_R8
        variant.dblVal = value
    elif isinstance(value, str):
        bstr = library.alloc_string(value)
        strings.append(bstr)
        variant.vt = _abi.VT_BSTR
        variant.bstrVal = bstr
    else:
        raise TypeError("cannot pass a %s to an automation object" % type(value).__name__)


_SCALARS = {_abi.VT_I1: "cVal", _abi.VT_I2: "iVal", _abi.VT_I4: "lVal", _abi.VT_INT: "lVal",
           _abi.VT_I8: "llVal", _abi.VT_UI1: "bVal", _abi.VT_UI2: "uiVal",
           _abi.VT_UI4: "ulVal", _abi.VT_UINT: "ulVal", _abi.VT_UI8: "ullVal",
           _abi.VT_ERROR: "scode", _abi.VT_R4: "fltVal", _abi.VT_R8: "dblVal"}


def _from_variant(library, variant):
    vt = variant.vt
    if vt in (_abi.VT_EMPTY, _abi.VT_NULL):
        return None
    if vt == _abi.VT_BSTR:
        return library.read_string(variant.bstrVal)
    if vt == _abi.VT_BOOL:
        return variant.boolVal != 0
    if vt in _SCALARS:
        return getattr(variant, _SCALARS[vt])
    raise TypeError("the object returned a VARIANT of type 0x%04X, which this client "
                    "does not read" % vt)


class _Method:
    """A method of an automation object, called by DISPID."""

    def __init__(self, owner, name, dispid):
        self._owner = owner
        self._name = name
        self._dispid = dispid

    def __call__(self, *args):
        return self._owner._corvane_invoke(self._name, self._dispid, _abi.DISPATCH_METHOD,
                                           args)

    def __repr__(self):
        return "<method %s of %r>" % (self._name, self._owner)


class AutomationObject:
    """An automation object, driven by name through its IDispatch interface.

    Properties read and set as attributes, methods are called as methods; names
    match without regard to case, as the object matches them. An attribute that
    is no member of the object is kept on this Python object. The object belongs
    to the thread that created it; close() (or leaving a with block, or dropping
    the last reference) releases it.
    """

    def __init__(self, *args, **kwargs):
        # Objects come from Dispatch() and DispatchWithEvents(); a handler class's
        # __init__ calling super().__init__() ends here.
        pass

    def _corvane_attach(self, library, pointer, name):
        d = self.__dict__
        d["_corvane_library"] = library
        d["_corvane_pointer"] = pointer
        d["_corvane_name"] = name
        d["_corvane_dispids"] = {}

    # Members.

    def _corvane_live(self):
        pointer = self.__dict__.get("_corvane_pointer")
        if not pointer:
            raise ValueError("the %s object is closed"
                             % self.__dict__.get("_corvane_name", "automation"))
        return pointer

    def _corvane_dispid(self, name):
        """The DISPID of member `name`, None when the object has no such member."""
        key = name.lower()
        dispids = self.__dict__["_corvane_dispids"]
        if key in dispids:
            return dispids[key]
        pointer = self._corvane_live()
        buffer, _ = _abi.olestr(name)
        names = (c_void_p * 1)(ctypes.addressof(buffer))
        dispid = _abi.DISPID(_abi.DISPID_UNKNOWN)
        hr = call(pointer, "GetIDsOfNames", byref(_abi.IID_NULL), names, 1, 0, byref(dispid))
        if hr == _hr(DISP_E_UNKNOWNNAME):
            dispids[key] = None
            return None
        check(hr, "GetIDsOfNames(%s)" % name)
        dispids[key] = dispid.value
        return dispid.value

    def _corvane_invoke(self, name, dispid, flags, args):
        pointer = self._corvane_live()
        library = self.__dict__["_corvane_library"]
        count = len(args)
        variants = (_abi.VARIANT * max(count, 1))()
        strings = []
        try:
            # Arguments go last one first.
            wide = name.lower() in _WIDE_MEMBERS
            for i, arg in enumerate(reversed(args)):
                _to_variant(library, arg, variants[i], strings, wide)
            params = _abi.DISPPARAMS(variants if count else None, None, count, 0)
            put = flags == _abi.DISPATCH_PROPERTYPUT
            if put:
                named = _abi.DISPID(_abi.DISPID_PROPERTYPUT)
                params.rgdispidNamedArgs = ctypes.pointer(named)
                params.cNamedArgs = 1
            result = _abi.VARIANT()
            excepinfo = _abi.EXCEPINFO()
            argerr = _abi.UINT(0xFFFFFFFF)
            hr = call(pointer, "Invoke", dispid, byref(_abi.IID_NULL), 0, flags, byref(params),
                      None if put else byref(result), byref(excepinfo), byref(argerr))
        finally:
            for bstr in strings:
                library.SysFreeString(bstr)
        try:
            description = self._corvane_take_excepinfo(excepinfo)
            if failed(hr):
                detail = None
                if argerr.value < count:
                    detail = "argument %d" % (count - argerr.value)
                raise AutomationError(hr, "%s (%s)" % (name, _KINDS[flags]), detail, description)
            return _from_variant(library, result)
        finally:
            library.VariantClear(byref(result))
            interrupted = self.__dict__.pop("_corvane_interrupted", None)
            if interrupted is not None:
                raise interrupted

    def _corvane_take_excepinfo(self, excepinfo):
        """The description of a filled EXCEPINFO, whose strings are freed."""
        if not (excepinfo.bstrDescription or excepinfo.bstrSource or excepinfo.scode
                or excepinfo.wCode or excepinfo.pfnDeferredFillIn):
            return None
        if excepinfo.pfnDeferredFillIn:
            excepinfo.pfnDeferredFillIn(byref(excepinfo))
        library = self.__dict__["_corvane_library"]
        text = library.read_string(excepinfo.bstrDescription) or None
        source = library.read_string(excepinfo.bstrSource)
        for bstr in (excepinfo.bstrSource, excepinfo.bstrDescription, excepinfo.bstrHelpFile):
            if bstr:
                library.SysFreeString(bstr)
        if source and text:
            text = "%s: %s" % (source, text)
        return text

    def __getattr__(self, name):
        # Only reached when normal lookup fails: never for this object's own state.
        if name.startswith("_"):
            raise AttributeError(name)
        dispid = self._corvane_dispid(name)
        if dispid is None:
            raise AttributeError("%s has no member %r"
                                 % (self.__dict__["_corvane_name"], name))
        if name.lower() in _METHODS:
            return _Method(self, name, dispid)
        try:
            return self._corvane_invoke(name, dispid, _abi.DISPATCH_PROPERTYGET, ())
        except AutomationError as e:
            if e.hresult in (DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT,
                             DISP_E_PARAMNOTOPTIONAL):
                return _Method(self, name, dispid)
            raise

    def __setattr__(self, name, value):
        d = self.__dict__
        if name.startswith("_") or name in d or "_corvane_dispids" not in d:
            object.__setattr__(self, name, value)
            return
        dispid = self._corvane_dispid(name)
        if dispid is None:
            object.__setattr__(self, name, value)
        else:
            self._corvane_invoke(name, dispid, _abi.DISPATCH_PROPERTYPUT, (value,))

    def __delattr__(self, name):
        if name in self.__dict__:
            object.__delattr__(self, name)
        elif not name.startswith("_") and self._corvane_dispid(name) is not None:
            raise AttributeError("%r is a member of %s and cannot be deleted"
                                 % (name, self.__dict__["_corvane_name"]))
        else:
            object.__delattr__(self, name)

    def check(self, data, template):
        """The dry run of `corvane check --json` on `data` and `template` with this
        object's OutputFileName, displayEmptyFields, MaxDataSize and Language,
        parsed: a dict with "records", "documents", "fields", "tables",
        "general_problems", "output", "events" and "problems". Nothing is
        written. A template that cannot be opened or data that does not load
        raise AutomationError, the reason in its description. Check(data,
        template) gives the same report as text."""
        return json.loads(self._corvane_invoke("Check", self._corvane_member("Check"),
                                               _abi.DISPATCH_METHOD, (data, template)))

    def _corvane_member(self, name):
        dispid = self._corvane_dispid(name)
        if dispid is None:
            raise AttributeError("%s has no member %r" % (self.__dict__["_corvane_name"], name))
        return dispid

    # Lifetime.

    def close(self):
        """Disconnects the event sink and releases the object. Calling it again
        does nothing."""
        d = self.__dict__
        pointer = d.get("_corvane_pointer")
        if not pointer:
            return
        d["_corvane_pointer"] = None
        error = None
        sink = d.pop("_corvane_sink", None)
        for point, cookie in d.pop("_corvane_points", ()):
            hr = call(point, "Unadvise", cookie)
            if failed(hr) and error is None:
                error = AutomationError(hr, "IConnectionPoint.Unadvise")
            call(point, "Release")
        if sink is not None:
            sink.release()
        call(pointer, "Release")
        if error is not None:
            raise error

    def __reduce_ex__(self, protocol):
        # A copy would release the same object twice.
        raise TypeError("an automation object cannot be copied or pickled")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self):
        d = self.__dict__
        state = "" if d.get("_corvane_pointer") else " (closed)"
        return "<%s object %s%s at 0x%x>" % (type(self).__name__, d.get("_corvane_name"),
                                           state, id(self))


# The event sink: an IDispatch made of ctypes callbacks.

_QueryInterface = CFUNCTYPE(_abi.HRESULT, c_void_p, c_void_p, c_void_p)
_AddRef = CFUNCTYPE(_abi.ULONG, c_void_p)
_Release = CFUNCTYPE(_abi.ULONG, c_void_p)
_GetTypeInfoCount = CFUNCTYPE(_abi.HRESULT, c_void_p, c_void_p)
_GetTypeInfo = CFUNCTYPE(_abi.HRESULT, c_void_p, _abi.UINT, _abi.LCID, c_void_p)
_GetIDsOfNames = CFUNCTYPE(_abi.HRESULT, c_void_p, c_void_p, c_void_p, _abi.UINT, _abi.LCID,
                           c_void_p)
_Invoke = CFUNCTYPE(_abi.HRESULT, c_void_p, _abi.DISPID, c_void_p, _abi.LCID, _abi.WORD,
                    c_void_p, c_void_p, c_void_p, c_void_p)


class _SinkVtbl(Structure):
    _fields_ = [("QueryInterface", _QueryInterface), ("AddRef", _AddRef),
                ("Release", _Release), ("GetTypeInfoCount", _GetTypeInfoCount),
                ("GetTypeInfo", _GetTypeInfo), ("GetIDsOfNames", _GetIDsOfNames),
                ("Invoke", _Invoke)]


class _SinkObject(Structure):
    _fields_ = [("lpVtbl", POINTER(_SinkVtbl))]


_SINK_INTERFACES = frozenset(bytes(iid) for iid in (
    _abi.IID_IUnknown, _abi.IID_IDispatch, _abi.DIID___MergeWordXML,
    _abi.DIID___MergeWordXML2))

# Sinks with references from the library. A sink stays here, its callbacks alive,
# until its count drops to zero, whoever releases it last.
_live_sinks = set()


class _Sink:
    """Receives the events of __MergeWordXML and __MergeWordXML2 (advised on both
    points) and hands them to its owner's handlers. Holds the owner weakly: the
    owner holds the sink."""

    def __init__(self, library, owner):
        self._library = library
        self._owner = weakref.ref(owner)
        self._lock = threading.Lock()
        self._count = 1
        self._vtbl = _SinkVtbl(_QueryInterface(self._query_interface), _AddRef(self._add_ref),
                               _Release(self._release), _GetTypeInfoCount(self._type_info_count),
                               _GetTypeInfo(self._type_info), _GetIDsOfNames(self._ids_of_names),
                               _Invoke(self._invoke))
        self._object = _SinkObject(ctypes.pointer(self._vtbl))
        self.address = ctypes.addressof(self._object)
        _live_sinks.add(self)

    def release(self):
        return self._release(self.address)

    def _add_ref(self, this):
        with self._lock:
            self._count += 1
            return self._count

    def _release(self, this):
        with self._lock:
            if self._count == 0:
                return 0
            self._count -= 1
            count = self._count
        if count == 0:
            _live_sinks.discard(self)
        return count

    def _query_interface(self, this, riid, ppv):
        if not ppv:
            return _hr(E_POINTER)
        out = c_void_p.from_address(ppv)
        out.value = None
        if not riid:
            return _hr(E_POINTER)
        if ctypes.string_at(riid, ctypes.sizeof(_abi.GUID)) not in _SINK_INTERFACES:
            return _hr(E_NOINTERFACE)
        self._add_ref(this)
        out.value = this
        return _abi.S_OK

    def _type_info_count(self, this, pctinfo):
        if not pctinfo:
            return _hr(E_POINTER)
        _abi.UINT.from_address(pctinfo).value = 0
        return _abi.S_OK

    def _type_info(self, this, index, lcid, ppTInfo):
        if ppTInfo:
            c_void_p.from_address(ppTInfo).value = None
        return _hr(DISP_E_BADINDEX)

    def _ids_of_names(self, this, riid, names, count, lcid, dispids):
        if not names or not dispids:
            return _hr(E_POINTER)
        table = (c_void_p * count).from_address(names)
        out = (_abi.DISPID * count).from_address(dispids)
        hr = _abi.S_OK
        for i in range(count):
            name = self._ole_string(table[i]) if table[i] else ""
            # Only the member's own name has a DISPID; named parameters have none.
            dispid = _EVENT_NAMES.get(name.lower()) if i == 0 else None
            out[i] = _abi.DISPID_UNKNOWN if dispid is None else dispid
            if dispid is None:
                hr = _hr(DISP_E_UNKNOWNNAME)
        return hr

    @staticmethod
    def _ole_string(address):
        units = []
        unit = ctypes.c_uint16.from_address
        while True:
            u = unit(address + 2 * len(units)).value
            if u == 0:
                break
            units.append(u)
        return b"".join(u.to_bytes(2, "little") for u in units).decode(
            "utf-16-le", "surrogatepass")

    def _text_of(self, variant):
        """The text of the event's argument: VT_VARIANT|VT_BYREF to a VT_BSTR, a
        VT_BSTR, or VT_BSTR|VT_BYREF. None for anything else."""
        if variant.vt == _abi.VT_VARIANT | _abi.VT_BYREF:
            if not variant.byref:
                return None
            variant = _abi.VARIANT.from_address(variant.byref)
        if variant.vt == _abi.VT_BSTR:
            return self._library.read_string(variant.bstrVal)
        if variant.vt == _abi.VT_BSTR | _abi.VT_BYREF and variant.byref:
            return self._library.read_string(c_void_p.from_address(variant.byref).value)
        return None

    def _arguments(self, dispid, p):
        """The event's arguments in order, or the index in rgvarg of the first
        one of the wrong type."""
        args = []
        for i in range(p.cArgs):
            variant = p.rgvarg[p.cArgs - 1 - i]
            if dispid == _DISPID_RECORD_DONE:
                value = variant.lVal if variant.vt == _abi.VT_I4 else None
            else:
                value = self._text_of(variant)
            if value is None:
                return p.cArgs - 1 - i
            args.append(value)
        return args

    def _invoke(self, this, dispid, riid, lcid, flags, params, result, excepinfo, argerr):
        # Nothing may leave a callback as a Python exception: ctypes would print
        # it and hand the library a meaningless result.
        try:
            if dispid not in _HANDLERS:
                return _hr(DISP_E_MEMBERNOTFOUND)
            name, count = _HANDLERS[dispid]
            if not params:
                return _hr(E_POINTER)
            p = _abi.DISPPARAMS.from_address(params)
            if p.cArgs != count or not p.rgvarg:
                return _hr(DISP_E_BADPARAMCOUNT)
            args = self._arguments(dispid, p)
            if isinstance(args, int):
                if argerr:
                    _abi.UINT.from_address(argerr).value = args
                return _hr(DISP_E_TYPEMISMATCH)
            if result:
                self._library.VariantInit(_abi.VARIANT.from_address(result))
            owner = self._owner()
            if owner is None:
                return _abi.S_OK
            try:
                handler = object.__getattribute__(owner, name)
            except AttributeError:
                return _abi.S_OK
            handler(*args)
            return _abi.S_OK
        except Exception as e:
            try:
                sys.excepthook(type(e), e, e.__traceback__)
                self._fill_excepinfo(excepinfo, e)
            except BaseException:
                pass
            return _hr(DISP_E_EXCEPTION)
        except BaseException as e:
            # KeyboardInterrupt, SystemExit: stop the run and raise it to the
            # caller once the call that raised the event returns.
            owner = self._owner()
            if owner is not None:
                try:
                    owner.CancelMerge()
                except BaseException:
                    pass
                owner.__dict__["_corvane_interrupted"] = e
            return _hr(DISP_E_EXCEPTION)

    def _fill_excepinfo(self, excepinfo, error):
        if not excepinfo:
            return
        info = _abi.EXCEPINFO.from_address(excepinfo)
        info.scode = _hr(E_FAIL)
        info.bstrSource = self._library.alloc_string("Python")
        info.bstrDescription = self._library.alloc_string(
            "%s: %s" % (type(error).__name__, error))


class EventObject(AutomationObject):
    """An automation object whose events call handler methods on itself."""

    def _corvane_advise(self):
        """Advises one sink on the errors' point and, when the handler class
        has OnRecordDone or OnDocumentSaved, on the progress point."""
        d = self.__dict__
        pointer = d["_corvane_pointer"]
        sink = d["_corvane_sink"] = _Sink(d["_corvane_library"], self)
        d["_corvane_points"] = []
        events = [(_abi.DIID___MergeWordXML, "__MergeWordXML")]
        if any(hasattr(type(self), name) for name in ("OnRecordDone", "OnDocumentSaved")):
            events.append((_abi.DIID___MergeWordXML2, "__MergeWordXML2"))
        container = c_void_p()
        check(call(pointer, "QueryInterface", byref(_abi.IID_IConnectionPointContainer),
                   byref(container)), "QueryInterface", "IConnectionPointContainer")
        try:
            for iid, name in events:
                point = c_void_p()
                check(call(container.value, "FindConnectionPoint", byref(iid), byref(point)),
                      "IConnectionPointContainer.FindConnectionPoint", name)
                cookie = c_uint32()
                hr = call(point.value, "Advise", sink.address, byref(cookie))
                if failed(hr):
                    call(point.value, "Release")
                    check(hr, "IConnectionPoint.Advise", name)
                d["_corvane_points"].append((point.value, cookie.value))
        finally:
            call(container.value, "Release")


def _event_class(handler_class):
    return type(handler_class.__name__, (handler_class, EventObject),
                {"__module__": handler_class.__module__,
                 "__qualname__": handler_class.__qualname__})


def Dispatch(name):
    """A new object of the class `name`: a ProgID ("Corvane.MergeWordXML") or a
    CLSID, with or without braces, looked up in the registry file."""
    library, pointer = _create(name)
    obj = AutomationObject.__new__(AutomationObject)
    obj._corvane_attach(library, pointer, name)
    return obj


def DispatchWithEvents(name, handler_class):
    """A new object of the class `name`, which is also an instance of
    `handler_class`: the object's events call the handler's methods it defines,
    OnExecutionError(self, text), OnRecordDone(self, record, records) and
    OnDocumentSaved(self, path), on the thread that runs the object, inside the
    call that raised them. handler_class.__init__ is called without
    arguments once the object is connected."""
    library, pointer = _create(name)
    cls = _event_class(handler_class)
    obj = cls.__new__(cls)
    obj._corvane_attach(library, pointer, name)
    try:
        obj._corvane_advise()
        if handler_class.__init__ is not object.__init__:
            handler_class.__init__(obj)
    except BaseException:
        obj.close()
        raise
    return obj
