#include "component/automation_object.h"

#include <cstddef>
#include <iterator>
#include <new>
#include <optional>

#include "component/automation_check.h"
#include "component/automation_members.h"
#include "component/merge_word_xml_env.h"
#include "corvane/language.h"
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
               DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
               UINT* puArgErr) {
  VariantInit(pVarResult);
  return Guarded([&] {
    AutomationObject* self = Self(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    return self->Invoke(dispIdMember, riid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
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

// _MergeWordXML2's own members. A record bound below 1 is refused and changes
// nothing; so is a size limit below 1.

template <int32_t AutomationOptions::*Field>
HRESULT PutRecord(_MergeWordXML2* This, LONG value) {
  return Guarded([&] {
    AutomationObject* self = AutomationObject::Of(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (value < 1) return E_INVALIDARG;
    self->Options().*Field = value;
    return S_OK;
  });
}

template <int32_t AutomationOptions::*Field>
HRESULT GetRecord(_MergeWordXML2* This, LONG* out) {
  if (out != nullptr) *out = 0;
  AutomationObject* self = AutomationObject::Of(This);
  if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (out == nullptr) return E_POINTER;
  *out = self->Options().*Field;
  return S_OK;
}

HRESULT put_MaxDataSize(_MergeWordXML2* This, LONGLONG value) {
  AutomationObject* self = AutomationObject::Of(This);
  if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (value < 1) return E_INVALIDARG;
  self->Options().max_data_size = static_cast<uint64_t>(value);
  return S_OK;
}

HRESULT get_MaxDataSize(_MergeWordXML2* This, LONGLONG* out) {
  if (out != nullptr) *out = 0;
  AutomationObject* self = AutomationObject::Of(This);
  if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (out == nullptr) return E_POINTER;
  *out = static_cast<LONGLONG>(self->Options().max_data_size);
  return S_OK;
}

HRESULT put_Language(_MergeWordXML2* This, BSTR sLanguage) {
  return Guarded([&] {
    AutomationObject* self = AutomationObject::Of(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    std::string tag;
    HRESULT hr = BstrToUtf8(sLanguage, &tag);
    if (FAILED(hr)) return hr;
    return self->SetLanguage(tag);
  });
}

HRESULT get_Language(_MergeWordXML2* This, BSTR* psLanguage) {
  ClearOut(psLanguage);
  return Guarded([&] {
    AutomationObject* self = AutomationObject::Of(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (psLanguage == nullptr) return E_POINTER;
    BSTR tag = Utf8ToBstr(self->Options().language_tag);
    if (tag == nullptr) return E_OUTOFMEMORY;
    *psLanguage = tag;
    return S_OK;
  });
}

HRESULT put_OutputFolder(_MergeWordXML2* This, BSTR sOutputFolder) {
  return Guarded([&] {
    AutomationObject* self = AutomationObject::Of(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    std::string folder;
    HRESULT hr = BstrToUtf8(sOutputFolder, &folder);
    if (FAILED(hr)) return hr;
    self->Options().set_output_folder(folder);
    return S_OK;
  });
}

HRESULT get_OutputFolder(_MergeWordXML2* This, BSTR* psOutputFolder) {
  ClearOut(psOutputFolder);
  return Guarded([&] {
    AutomationObject* self = AutomationObject::Of(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (psOutputFolder == nullptr) return E_POINTER;
    BSTR folder = Utf8ToBstr(self->Options().output_folder());
    if (folder == nullptr) return E_OUTOFMEMORY;
    *psOutputFolder = folder;
    return S_OK;
  });
}

HRESULT Check(_MergeWordXML2* This, BSTR sXMLPath, BSTR sModelePath, BSTR* psReport) {
  ClearOut(psReport);
  return Guarded([&] {
    AutomationObject* self = AutomationObject::Of(This);
    if (!self->OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (psReport == nullptr) return E_POINTER;
    std::string data, model, report, reason;
    HRESULT hr = BstrToUtf8(sXMLPath, &data);
    if (SUCCEEDED(hr)) hr = BstrToUtf8(sModelePath, &model);
    if (SUCCEEDED(hr)) hr = self->Check(data, model, &report, &reason);
    if (FAILED(hr)) return hr;
    BSTR out = Utf8ToBstr(report);
    if (out == nullptr) return E_OUTOFMEMORY;
    *psReport = out;
    return S_OK;
  });
}

}  // namespace

// The vtable must line up with the member table, entry for entry.
#define CORVANE_CHECK_SLOT(entry, index) \
  static_assert(offsetof(_MergeWordXMLVtbl, entry) == (index) * sizeof(void*))
#define CORVANE_CHECK_SLOT2(entry, index)                                         \
  static_assert(offsetof(_MergeWordXML2Vtbl, entry) == (index) * sizeof(void*) && \
                offsetof(DualVtbl, entry) == offsetof(_MergeWordXML2Vtbl, entry))
CORVANE_CHECK_SLOT(ExecuteMergeXML, kMembers[0].vtable_index);
CORVANE_CHECK_SLOT(CancelMerge, kMembers[1].vtable_index);
CORVANE_CHECK_SLOT(put_saveAuto, kMembers[2].vtable_index);
CORVANE_CHECK_SLOT(get_saveAuto, kMembers[3].vtable_index);
CORVANE_CHECK_SLOT(put_OutputFileName, kMembers[4].vtable_index);
CORVANE_CHECK_SLOT(get_OutputFileName, kMembers[5].vtable_index);
CORVANE_CHECK_SLOT(put_displayEmptyFields, kMembers[6].vtable_index);
CORVANE_CHECK_SLOT(get_displayEmptyFields, kMembers[7].vtable_index);
CORVANE_CHECK_SLOT2(put_FirstRecord, kMembers[8].vtable_index);
CORVANE_CHECK_SLOT2(get_FirstRecord, kMembers[9].vtable_index);
CORVANE_CHECK_SLOT2(put_LastRecord, kMembers[10].vtable_index);
CORVANE_CHECK_SLOT2(get_LastRecord, kMembers[11].vtable_index);
CORVANE_CHECK_SLOT2(put_MaxDataSize, kMembers[12].vtable_index);
CORVANE_CHECK_SLOT2(get_MaxDataSize, kMembers[13].vtable_index);
CORVANE_CHECK_SLOT2(put_Language, kMembers[14].vtable_index);
CORVANE_CHECK_SLOT2(get_Language, kMembers[15].vtable_index);
CORVANE_CHECK_SLOT2(Check, kMembers[16].vtable_index);
CORVANE_CHECK_SLOT2(put_OutputFolder, kMembers[17].vtable_index);
CORVANE_CHECK_SLOT2(get_OutputFolder, kMembers[18].vtable_index);
static_assert(std::size(kMembers) == 19);
static_assert(sizeof(DualVtbl) == sizeof(_MergeWordXML2Vtbl));
static_assert(offsetof(_MergeWordXML2Vtbl, get_displayEmptyFields) ==
              offsetof(_MergeWordXMLVtbl, get_displayEmptyFields));
#undef CORVANE_CHECK_SLOT
#undef CORVANE_CHECK_SLOT2
static_assert(offsetof(_MergeWordXMLVtbl, ExecuteMergeXML) == kFirstMemberIndex * sizeof(void*));
static_assert(sizeof(VARIANT) == 24);

const DualVtbl kDualVtbl = {
    {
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
    },
    PutRecord<&AutomationOptions::first_record>,
    GetRecord<&AutomationOptions::first_record>,
    PutRecord<&AutomationOptions::last_record>,
    GetRecord<&AutomationOptions::last_record>,
    put_MaxDataSize,
    get_MaxDataSize,
    put_Language,
    get_Language,
    Check,
    put_OutputFolder,
    get_OutputFolder,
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
    : dual_{{&kDualVtbl.first}, this},
      container_{{&kContainerVtbl}, this},
      points_{{{&kPointVtbl}, this, kErrors}, {{&kPointVtbl}, this, kProgress}},
      merge_(MergeWordXMLOn(&options_, &options_)) {
  // The subscriptions live as long as merge_, which this object owns.
  merge_.SubscribeExecutionError([this](const std::string& text) { RaiseExecutionError(text); });
  merge_.SubscribeRecordDone(
      [this](int32_t nRecord, int32_t nRecords) { RaiseRecordDone(nRecord, nRecords); });
  merge_.SubscribeDocumentSaved([this](const std::string& path) { RaiseDocumentSaved(path); });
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
  if (IsIid(riid, IID_IUnknown) || IsIid(riid, IID_IDispatch) || IsIid(riid, IID__MergeWordXML) ||
      IsIid(riid, IID__MergeWordXML2)) {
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
  // The run's messages in the language the client chose.
  ScopedLanguage language(options_.language);
  merge_.ExecuteMergeXML(sXMLPath, sModelePath);
  return S_OK;
}

HRESULT AutomationObject::Check(const std::string& sXMLPath, const std::string& sModelePath,
                                std::string* report, std::string* reason) {
  CheckFunction check = InstalledCheck();
  if (check == nullptr) return E_NOTIMPL;
  CheckRequest request;
  request.data_path = sXMLPath;
  request.template_path = sModelePath;
  request.output_name = merge_.OutputFileName();
  request.display_empty_fields = merge_.displayEmptyFields();
  request.max_data_size = options_.max_data_size;
  // The report's texts in the run's language, as the command's --lang gives.
  ScopedLanguage language(options_.language);
  HRESULT hr = S_OK;
  try {
    *report = check(request);
  } catch (const Error& e) {
    *reason = e.description();
    hr = FAILED(e.number()) ? e.number() : E_FAIL;
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  return hr;
}

HRESULT AutomationObject::SetLanguage(const std::string& tag) {
  std::optional<LanguageId> language;
  if (!tag.empty()) {
    language = LanguageIdFromTag(tag);
    if (!language) return E_INVALIDARG;
  }
  options_.language_tag = tag;
  options_.language = language;
  return S_OK;
}

}  // namespace corvane::automation

CORVANE_BINARY_INTERFACE_END
