// The event side of the object: IConnectionPointContainer, the connection
// points of __MergeWordXML and __MergeWordXML2, the two enumerators, and the
// events sent to every sink advised on their point.
#include <atomic>
#include <vector>

#include "component/automation_object.h"
#include "platform/automation/bstr.h"

CORVANE_BINARY_INTERFACE_BEGIN

namespace corvane::automation {

namespace {

// An enumerator over a snapshot; every item holds a reference while it is in
// the snapshot, and the enumerator holds the object. Traits say how an item is
// held and dropped.
template <class Interface, class Vtbl, class Item, class Traits>
class Enumerator {
 public:
  static HRESULT Create(AutomationObject* object, std::vector<Item> items, size_t next,
                        Interface** out) {
    auto* e = new Enumerator(object, std::move(items), next);
    *out = &e->face_.iface;
    return S_OK;
  }

  static const Vtbl kVtbl;

 private:
  struct Face {
    Interface iface;
    Enumerator* self;
  };

  Enumerator(AutomationObject* object, std::vector<Item> items, size_t next)
      : face_{{&kVtbl}, this}, object_(object), items_(std::move(items)), next_(next) {
    for (const Item& item : items_) Traits::Hold(item);
    object_->AddRef();
  }
  ~Enumerator() {
    for (const Item& item : items_) Traits::Drop(item);
    object_->Release();
  }

  static Enumerator* Of(Interface* p) { return reinterpret_cast<Face*>(p)->self; }

  static HRESULT QueryInterface(Interface* This, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    Enumerator* self = Of(This);
    if (!self->object_->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (riid == nullptr) return E_POINTER;
    if (!IsIid(riid, IID_IUnknown) && !IsIid(riid, Traits::kIid)) return E_NOINTERFACE;
    self->refs_.fetch_add(1, std::memory_order_relaxed);
    *out = This;
    return S_OK;
  }
  static ULONG AddRef(Interface* This) {
    return Of(This)->refs_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  static ULONG Release(Interface* This) {
    Enumerator* self = Of(This);
    const ULONG left = self->refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete self;
    return left;
  }

  // Standard enumerator rules: pcFetched may be null only when one item is
  // asked for; S_FALSE when fewer than asked were left.
  static HRESULT Next(Interface* This, ULONG count, Item* items, ULONG* fetched) {
    if (fetched != nullptr) *fetched = 0;
    Enumerator* self = Of(This);
    if (!self->object_->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (items == nullptr) return E_POINTER;
    if (fetched == nullptr && count != 1) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && self->next_ < self->items_.size()) {
      items[n] = self->items_[self->next_++];
      Traits::Hold(items[n]);
      ++n;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  static HRESULT Skip(Interface* This, ULONG count) {
    Enumerator* self = Of(This);
    if (!self->object_->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    const size_t left = self->items_.size() - self->next_;
    if (count > left) {
      self->next_ = self->items_.size();
      return S_FALSE;
    }
    self->next_ += count;
    return S_OK;
  }
  static HRESULT Reset(Interface* This) {
    Enumerator* self = Of(This);
    if (!self->object_->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    self->next_ = 0;
    return S_OK;
  }
  static HRESULT Clone(Interface* This, Interface** out) {
    ClearOut(out);
    return Guarded([&] {
      Enumerator* self = Of(This);
      if (!self->object_->OnOwnerThread()) return RPC_E_WRONG_THREAD;
      if (out == nullptr) return E_POINTER;
      return Create(self->object_, self->items_, self->next_, out);
    });
  }

  Face face_;
  std::atomic<ULONG> refs_{1};
  AutomationObject* object_;  // one reference held
  std::vector<Item> items_;
  size_t next_;
};

template <class Interface, class Vtbl, class Item, class Traits>
const Vtbl Enumerator<Interface, Vtbl, Item, Traits>::kVtbl = {
    QueryInterface, AddRef, Release, Next, Skip, Reset, Clone,
};

struct PointTraits {
  static constexpr const IID& kIid = IID_IEnumConnectionPoints;
  static void Hold(IConnectionPoint* p) { p->lpVtbl->AddRef(p); }
  static void Drop(IConnectionPoint* p) { p->lpVtbl->Release(p); }
};
using PointEnumerator =
    Enumerator<IEnumConnectionPoints, IEnumConnectionPointsVtbl, IConnectionPoint*, PointTraits>;

struct ConnectionTraits {
  static constexpr const IID& kIid = IID_IEnumConnections;
  static void Hold(const CONNECTDATA& d) { d.pUnk->lpVtbl->AddRef(d.pUnk); }
  static void Drop(const CONNECTDATA& d) { d.pUnk->lpVtbl->Release(d.pUnk); }
};
using ConnectionEnumerator =
    Enumerator<IEnumConnections, IEnumConnectionsVtbl, CONNECTDATA, ConnectionTraits>;

// IConnectionPointContainer is one of the object's own interfaces: its
// identity and count are the object's.

HRESULT ContainerQueryInterface(IConnectionPointContainer* This, REFIID riid, void** out) {
  return AutomationObject::Of(This)->QueryInterface(riid, out);
}
ULONG ContainerAddRef(IConnectionPointContainer* This) {
  return AutomationObject::Of(This)->AddRef();
}
ULONG ContainerRelease(IConnectionPointContainer* This) {
  return AutomationObject::Of(This)->Release();
}

HRESULT EnumConnectionPoints(IConnectionPointContainer* This, IEnumConnectionPoints** out) {
  ClearOut(out);
  return Guarded([&] { return AutomationObject::Of(This)->EnumConnectionPoints(out); });
}

HRESULT FindConnectionPoint(IConnectionPointContainer* This, REFIID riid, IConnectionPoint** out) {
  ClearOut(out);
  return Guarded([&] { return AutomationObject::Of(This)->FindConnectionPoint(riid, out); });
}

// A connection point is an object of its own (its IUnknown is itself) that
// counts on the object's count, so it keeps the object alive.

const IID& EventsOf(int set) {
  return set == AutomationObject::kErrors ? DIID___MergeWordXML : DIID___MergeWordXML2;
}

HRESULT PointQueryInterface(IConnectionPoint* This, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  AutomationObject* object = AutomationObject::Of(This);
  if (!object->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (riid == nullptr) return E_POINTER;
  if (!IsIid(riid, IID_IUnknown) && !IsIid(riid, IID_IConnectionPoint)) return E_NOINTERFACE;
  object->AddRef();
  *out = This;
  return S_OK;
}
ULONG PointAddRef(IConnectionPoint* This) { return AutomationObject::Of(This)->AddRef(); }
ULONG PointRelease(IConnectionPoint* This) { return AutomationObject::Of(This)->Release(); }

HRESULT GetConnectionInterface(IConnectionPoint* This, IID* pIID) {
  if (!AutomationObject::Of(This)->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (pIID == nullptr) return E_POINTER;
  *pIID = EventsOf(AutomationObject::SetOf(This));
  return S_OK;
}

HRESULT GetConnectionPointContainer(IConnectionPoint* This, IConnectionPointContainer** out) {
  ClearOut(out);
  AutomationObject* object = AutomationObject::Of(This);
  if (!object->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (out == nullptr) return E_POINTER;
  object->AddRef();
  *out = object->Container();
  return S_OK;
}

HRESULT Advise(IConnectionPoint* This, IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pdwCookie != nullptr) *pdwCookie = 0;
  return Guarded([&] {
    return AutomationObject::Of(This)->Advise(AutomationObject::SetOf(This), pUnkSink, pdwCookie);
  });
}

HRESULT Unadvise(IConnectionPoint* This, DWORD dwCookie) {
  return Guarded([&] {
    return AutomationObject::Of(This)->Unadvise(AutomationObject::SetOf(This), dwCookie);
  });
}

HRESULT EnumConnections(IConnectionPoint* This, IEnumConnections** out) {
  ClearOut(out);
  return Guarded([&] {
    return AutomationObject::Of(This)->EnumConnections(AutomationObject::SetOf(This), out);
  });
}

}  // namespace

const IConnectionPointContainerVtbl kContainerVtbl = {
    ContainerQueryInterface, ContainerAddRef,     ContainerRelease,
    EnumConnectionPoints,    FindConnectionPoint,
};

const IConnectionPointVtbl kPointVtbl = {
    PointQueryInterface,         PointAddRef, PointRelease, GetConnectionInterface,
    GetConnectionPointContainer, Advise,      Unadvise,     EnumConnections,
};

HRESULT AutomationObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (out == nullptr) return E_POINTER;
  return PointEnumerator::Create(this, {Point(kErrors), Point(kProgress)}, 0, out);
}

HRESULT AutomationObject::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (out == nullptr || riid == nullptr) return E_POINTER;
  for (int set : {kErrors, kProgress}) {
    if (IsIid(riid, EventsOf(set))) {
      AddRef();
      *out = Point(set);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT AutomationObject::Advise(int set, IUnknown* sink, DWORD* cookie) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  // The event interface itself, or plain IDispatch: both are called through
  // Invoke.
  void* events = nullptr;
  if (FAILED(sink->lpVtbl->QueryInterface(sink, &EventsOf(set), &events)) || events == nullptr) {
    events = nullptr;
    if (FAILED(sink->lpVtbl->QueryInterface(sink, &IID_IDispatch, &events)) || events == nullptr) {
      return CONNECT_E_CANNOTCONNECT;
    }
  }
  auto* dispatch = static_cast<IDispatch*>(events);
  // One count for both points, so that a cookie names one connection.
  if (++last_cookie_ == 0) ++last_cookie_;
  try {
    connections_[set].push_back({last_cookie_, dispatch});
  } catch (...) {
    dispatch->lpVtbl->Release(dispatch);
    throw;
  }
  *cookie = last_cookie_;
  return S_OK;
}

HRESULT AutomationObject::Unadvise(int set, DWORD cookie) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  std::vector<Connection>& connections = connections_[set];
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (it->cookie == cookie) {
      IDispatch* sink = it->sink;
      // Off the list before the release, which may call back into us.
      connections.erase(it);
      sink->lpVtbl->Release(sink);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT AutomationObject::EnumConnections(int set, IEnumConnections** out) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (out == nullptr) return E_POINTER;
  std::vector<CONNECTDATA> items;
  items.reserve(connections_[set].size());
  for (const Connection& c : connections_[set]) {
    items.push_back({reinterpret_cast<IUnknown*>(c.sink), c.cookie});
  }
  return ConnectionEnumerator::Create(this, std::move(items), 0, out);
}

template <class Call>
void AutomationObject::ForEachSink(int set, Call call) noexcept {
  // Sinks may advise, unadvise or release while the event runs: go through a
  // snapshot whose sinks are held, and skip one that left meanwhile.
  std::vector<Connection> snapshot;
  try {
    snapshot = connections_[set];
  } catch (...) {
    return;  // out of memory: the event is lost, the merge goes on
  }
  for (const Connection& c : snapshot) c.sink->lpVtbl->AddRef(c.sink);
  for (const Connection& c : snapshot) {
    bool advised = false;
    for (const Connection& now : connections_[set]) advised = advised || now.cookie == c.cookie;
    if (advised) call(c.sink);
  }
  for (const Connection& c : snapshot) c.sink->lpVtbl->Release(c.sink);
}

namespace {

// Calls the sink's Invoke with `params` and frees what it left in the
// exception record.
void InvokeSink(IDispatch* sink, DISPID id, DISPPARAMS* params) {
  EXCEPINFO exception = {};
  UINT arg_err = 0;
  sink->lpVtbl->Invoke(sink, id, &IID_NULL, 0, DISPATCH_METHOD, params, nullptr, &exception,
                       &arg_err);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
}

}  // namespace

void AutomationObject::RaiseExecutionError(const std::string& text) noexcept {
  ForEachSink(kErrors, [&](IDispatch* sink) {
    // Each sink gets its own copy: the argument is [in, out], so a sink may
    // change or free what it finds there; whatever it leaves is ours to clear.
    VARIANT text_arg;
    VariantInit(&text_arg);
    text_arg.bstrVal = Utf8ToBstr(text);
    if (text_arg.bstrVal == nullptr) return;
    text_arg.vt = VT_BSTR;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_VARIANT | VT_BYREF;
    arg.pvarVal = &text_arg;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    InvokeSink(sink, DISPID_MergeWordXML_ExecutionError, &params);
    VariantClear(&text_arg);
  });
}

void AutomationObject::RaiseRecordDone(int32_t nRecord, int32_t nRecords) noexcept {
  ForEachSink(kProgress, [&](IDispatch* sink) {
    // By value, last one first.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;
    args[0].lVal = nRecords;
    args[1].vt = VT_I4;
    args[1].lVal = nRecord;
    DISPPARAMS params = {args, nullptr, 2, 0};
    InvokeSink(sink, DISPID_MergeWordXML2_RecordDone, &params);
  });
}

void AutomationObject::RaiseDocumentSaved(const std::string& path) noexcept {
  ForEachSink(kProgress, [&](IDispatch* sink) {
    // A copy per sink, freed after it: an [in] argument stays the caller's.
    VARIANT arg;
    VariantInit(&arg);
    arg.bstrVal = Utf8ToBstr(path);
    if (arg.bstrVal == nullptr) return;
    arg.vt = VT_BSTR;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    InvokeSink(sink, DISPID_MergeWordXML2_DocumentSaved, &params);
    VariantClear(&arg);
  });
}

void AutomationObject::ReleaseConnections() noexcept {
  for (std::vector<Connection>& set : connections_) {
    std::vector<Connection> connections;
    connections.swap(set);
    for (const Connection& c : connections) c.sink->lpVtbl->Release(c.sink);
  }
}

}  // namespace corvane::automation

CORVANE_BINARY_INTERFACE_END
