#include "component/automation_object.h"

#include <cstddef>

#include "component/automation_members.h"
#include "platform/automation/bstr.h"

CORVANE_BINARY_INTERFACE_BEGIN

namespace corvane::automation {

namespace {

// While the destructor runs, the count stays far from zero, so that a sink
// which touches the object from its own release cannot start a second one.
constexpr ULONG kDying = 1u << 30;

AutomationObject* Self(_MergeWordXML* This) { return AutomationObject::Of(This); }

HRESULT DualQueryInterface(_MergeWordXML* This, REFIID riid, void** out) {
  return Self(This)->QueryInterface(riid, out);
}
ULONG DualAddRef(_MergeWordXML* This) { return Self(This)->AddRef(); }
ULONG DualRelease(_MergeWordXML* This) { return Self(This)->Release(); }

HRESULT GetTypeInfoCount(_MergeWordXML* This, UINT* pctinfo) {
  if (!Self(This)->OnOwnerThread()) {
    if (pctinfo != nullptr) *pctinfo = 0;
    return RPC_E_WRONG_THREAD;
  }
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

// The object carries no type information; clients go by name.
HRESULT GetTypeInfo(_MergeWordXML* This, UINT, LCID, void** ppTInfo) {
  ClearOut(ppTInfo);
  if (!Self(This)->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (ppTInfo == nullptr) return E_POINTER;
  return DISP_E_BADINDEX;
}

HRESULT GetIDsOfNames(_MergeWordXML* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                      DISPID* rgDispId) {
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    return self->GetIDsOfNames(riid, rgszNames, cNames, rgDispId);
  });
}

HRESULT Invoke(_MergeWordXML* This, DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
               DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) {
  VariantInit(pVarResult);
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    return self->Invoke(dispIdMember, riid, wFlags, pDispParams, pVarResult, puArgErr);
  });
}

// The members. A null pointer is E_POINTER; a null BSTR is the empty string.

HRESULT ExecuteMergeXML(_MergeWordXML* This, BSTR* sXMLPath, BSTR* sModelePath) {
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (sXMLPath == nullptr || sModelePath == nullptr) return E_POINTER;
    std::string data, model;
    HRESULT hr = BstrToUtf8(*sXMLPath, &data);
    if (SUCCEEDED(hr)) hr = BstrToUtf8(*sModelePath, &model);
    if (FAILED(hr)) return hr;
    return self->Execute(data, model);
  });
}

HRESULT CancelMerge(_MergeWordXML* This) {
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    self->Merge().CancelMerge();
    return S_OK;
  });
}

template <void (MergeWordXML::*Setter)(bool)>
HRESULT PutBool(_MergeWordXML* This, VARIANT_BOOL* value) {
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (value == nullptr) return E_POINTER;
    (self->Merge().*Setter)(*value != VARIANT_FALSE);
    return S_OK;
  });
}

template <bool (MergeWordXML::*Getter)() const>
HRESULT GetBool(_MergeWordXML* This, VARIANT_BOOL* out) {
  if (out != nullptr) *out = VARIANT_FALSE;
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (out == nullptr) return E_POINTER;
    *out = (self->Merge().*Getter)() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT put_saveAuto(_MergeWordXML* This, VARIANT_BOOL* bSaveAuto) {
  return PutBool<&MergeWordXML::saveAuto>(This, bSaveAuto);
}
HRESULT get_saveAuto(_MergeWordXML* This, VARIANT_BOOL* pbSaveAuto) {
  return GetBool<&MergeWordXML::saveAuto>(This, pbSaveAuto);
}
HRESULT put_displayEmptyFields(_MergeWordXML* This, VARIANT_BOOL* bdisplayEmptyFields) {
  return PutBool<&MergeWordXML::displayEmptyFields>(This, bdisplayEmptyFields);
}
HRESULT get_displayEmptyFields(_MergeWordXML* This, VARIANT_BOOL* pbdisplayEmptyFields) {
  return GetBool<&MergeWordXML::displayEmptyFields>(This, pbdisplayEmptyFields);
}

HRESULT put_OutputFileName(_MergeWordXML* This, BSTR* sOutputFileName) {
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (sOutputFileName == nullptr) return E_POINTER;
    std::string name;
    HRESULT hr = BstrToUtf8(*sOutputFileName, &name);
    if (FAILED(hr)) return hr;
    self->Merge().OutputFileName(name);
    return S_OK;
  });
}

HRESULT get_OutputFileName(_MergeWordXML* This, BSTR* psOutputFileName) {
  ClearOut(psOutputFileName);
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (psOutputFileName == nullptr) return E_POINTER;
    BSTR name = Utf8ToBstr(self->Merge().OutputFileName());
    if (name == nullptr) return E_OUTOFMEMORY;
    *psOutputFileName = name;
    return S_OK;
  });
}

}  // namespace

// The vtable must line up with the member table, entry for entry.
#define CORVANE_CHECK_SLOT(entry, index) \
  static_assert(offsetof(_MergeWordXMLVtbl, entry) == (index) * sizeof(void*))
CORVANE_CHECK_SLOT(ExecuteMergeXML, kMembers[0].vtable_index);
CORVANE_CHECK_SLOT(CancelMerge, kMembers[1].vtable_index);
CORVANE_CHECK_SLOT(put_saveAuto, kMembers[2].vtable_index);
CORVANE_CHECK_SLOT(get_saveAuto, kMembers[3].vtable_index);
CORVANE_CHECK_SLOT(put_OutputFileName, kMembers[4].vtable_index);
CORVANE_CHECK_SLOT(get_OutputFileName, kMembers[5].vtable_index);
CORVANE_CHECK_SLOT(put_displayEmptyFields, kMembers[6].vtable_index);
CORVANE_CHECK_SLOT(get_displayEmptyFields, kMembers[7].vtable_index);
#undef CORVANE_CHECK_SLOT
static_assert(offsetof(_MergeWordXMLVtbl, ExecuteMergeXML) == kFirstMemberIndex * sizeof(void*));
static_assert(sizeof(VARIANT) == 24);

const _MergeWordXMLVtbl kDualVtbl = {
    DualQueryInterface,
    DualAddRef,
    DualRelease,
    GetTypeInfoCount,
    GetTypeInfo,
    GetIDsOfNames,
    Invoke,
    ExecuteMergeXML,
    CancelMerge,
    put_saveAuto,
    get_saveAuto,
    put_OutputFileName,
    get_OutputFileName,
    put_displayEmptyFields,
    get_displayEmptyFields,
};

HRESULT AutomationObject::Create(REFIID riid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    auto* object = new AutomationObject;
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  });
}

AutomationObject::AutomationObject()
    : dual_{{&kDualVtbl}, this}, container_{{&kContainerVtbl}, this}, point_{{&kPointVtbl}, this} {
  // The subscription lives as long as merge_, which this object owns.
  merge_.SubscribeExecutionError([this](const std::string& text) { RaiseExecutionError(text); });
  LockModule();
}

AutomationObject::~AutomationObject() {
  ReleaseConnections();
  UnlockModule();
}

ULONG AutomationObject::AddRef() noexcept {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG AutomationObject::Release() noexcept {
  const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    refs_.store(kDying, std::memory_order_relaxed);
    delete this;
  }
  return left;
}

HRESULT AutomationObject::QueryInterface(REFIID riid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (riid == nullptr) return E_POINTER;
  if (IsIid(riid, IID_IUnknown) || IsIid(riid, IID_IDispatch) || IsIid(riid, IID__MergeWordXML)) {
    *out = Dual();
  } else if (IsIid(riid, IID_IConnectionPointContainer)) {
    *out = Container();
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT AutomationObject::Execute(const std::string& sXMLPath, const std::string& sModelePath) {
  // A run from a sink of this object's own run is refused to the caller alone:
  // reported as an event, it would reach that sink again and again.
  if (running_) return E_ILLEGAL_METHOD_CALL;
  // A sink may release the client's last reference while the run goes on.
  AddRef();
  running_ = true;
  struct Hold {
    AutomationObject* object;
    ~Hold() {
      object->running_ = false;
      object->Release();
    }
  } hold{this};
  merge_.ExecuteMergeXML(sXMLPath, sModelePath);
  return S_OK;
}

}  // namespace corvane::automation

CORVANE_BINARY_INTERFACE_END
