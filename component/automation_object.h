// The MergeWordXML object as an automation client sees it: one C++
// corvane::MergeWordXML behind the dual interface _MergeWordXML2 (which is also
// its _MergeWordXML, IUnknown and IDispatch), IConnectionPointContainer, and the
// connection points of the event interfaces __MergeWordXML and
// __MergeWordXML2.
//
// The object belongs to the thread that created it: every entry but AddRef and
// Release answers RPC_E_WRONG_THREAD on any other thread. The connection point
// and the enumerators hand out references to the object's count.
#ifndef CORVANE_COMPONENT_AUTOMATION_OBJECT_H_
#define CORVANE_COMPONENT_AUTOMATION_OBJECT_H_

#include <atomic>
#include <string>
#include <vector>

#include "component/automation_options.h"
#include "corvane/automation.h"
#include "corvane/merge_word_xml.h"
#include "platform/automation/com_support.h"

namespace corvane::automation {

// Live objects, class factories and server locks of the library: the count
// DllCanUnloadNow reads.
void LockModule() noexcept;
void UnlockModule() noexcept;
bool ModuleInUse() noexcept;

class AutomationObject {
 public:
  // A new object on the calling thread, asked for `riid`; on failure `*out` is
  // null and no object is left behind.
  static HRESULT Create(REFIID riid, void** out) noexcept;

  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;

  // Any thread.
  ULONG AddRef() noexcept;
  ULONG Release() noexcept;

  bool OnOwnerThread() const noexcept { return owner_.IsCurrent(); }
  HRESULT QueryInterface(REFIID riid, void** out) noexcept;

  // The connection points, by the event interface they serve.
  enum EventSet { kErrors = 0, kProgress = 1 };
  static constexpr int kEventSets = 2;

  // The interface pointers; none of them adds a reference. The dual interface's
  // vtable is _MergeWordXML2's, whose first entries are _MergeWordXML's.
  _MergeWordXML* Dual() { return &dual_.iface; }
  IConnectionPointContainer* Container() { return &container_.iface; }
  IConnectionPoint* Point(int set) { return &points_[set].iface; }

  static AutomationObject* Of(_MergeWordXML* p) { return Part<_MergeWordXML>::Owner(p); }
  static AutomationObject* Of(_MergeWordXML2* p) { return Of(reinterpret_cast<_MergeWordXML*>(p)); }
  static AutomationObject* Of(IConnectionPointContainer* p) {
    return Part<IConnectionPointContainer>::Owner(p);
  }
  static AutomationObject* Of(IConnectionPoint* p) { return reinterpret_cast<PointPart*>(p)->self; }
  static int SetOf(IConnectionPoint* p) { return reinterpret_cast<PointPart*>(p)->set; }

  // The members once their arguments are read, shared by the vtable and
  // Invoke. The caller has checked the thread. A run asked for during a run of
  // this object is E_ILLEGAL_METHOD_CALL, with no event.
  HRESULT Execute(const std::string& sXMLPath, const std::string& sModelePath);
  MergeWordXML& Merge() { return merge_; }
  AutomationOptions& Options() { return options_; }
  // Language: "" for none; E_INVALIDARG for a tag of no known language.
  HRESULT SetLanguage(const std::string& tag);
  // Check: the report in `*report`; on failure the reason in `*reason`.
  HRESULT Check(const std::string& sXMLPath, const std::string& sModelePath, std::string* report,
                std::string* reason);

  // IDispatch (automation_dispatch.cc).
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
  HRESULT Invoke(DISPID member, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_err);

  // The connection points and their container (automation_events.cc).
  HRESULT Advise(int set, IUnknown* sink, DWORD* cookie);
  HRESULT Unadvise(int set, DWORD cookie);
  HRESULT EnumConnections(int set, IEnumConnections** out);
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out);
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out);

 private:
  // An interface pointer of the object: the vtable pointer a client sees,
  // followed by the way back to the object.
  template <class Interface>
  struct Part {
    Interface iface;
    AutomationObject* self;
    static AutomationObject* Owner(Interface* p) { return reinterpret_cast<Part*>(p)->self; }
  };
  struct PointPart {
    IConnectionPoint iface;
    AutomationObject* self;
    int set;
  };
  struct Connection {
    DWORD cookie;
    IDispatch* sink;  // one reference held
  };

  AutomationObject();
  ~AutomationObject();

  // Send the event to every sink advised on its point (automation_events.cc).
  void RaiseExecutionError(const std::string& text) noexcept;
  void RaiseRecordDone(int32_t nRecord, int32_t nRecords) noexcept;
  void RaiseDocumentSaved(const std::string& path) noexcept;
  // Calls `call(sink)` for each sink advised on `set` when the event began and
  // still advised when its turn comes, holding a reference on each meanwhile.
  template <class Call>
  void ForEachSink(int set, Call call) noexcept;
  void ReleaseConnections() noexcept;

  Part<_MergeWordXML> dual_;
  Part<IConnectionPointContainer> container_;
  PointPart points_[kEventSets];
  std::atomic<ULONG> refs_{1};
  OwnerThread owner_;
  // Before merge_, which runs on them.
  AutomationOptions options_;
  MergeWordXML merge_;
  std::vector<Connection> connections_[kEventSets];  // in Advise order
  DWORD last_cookie_ = 0;
  bool running_ = false;  // inside Execute
};

// The vtables of the object's interfaces.
// The dual interface: _MergeWordXML's entries, then _MergeWordXML2's own, laid out as
// _MergeWordXML2Vtbl.
struct DualVtbl {
  _MergeWordXMLVtbl first;
  HRESULT (*put_FirstRecord)(_MergeWordXML2* This, LONG nFirstRecord);
  HRESULT (*get_FirstRecord)(_MergeWordXML2* This, LONG* pnFirstRecord);
  HRESULT (*put_LastRecord)(_MergeWordXML2* This, LONG nLastRecord);
  HRESULT (*get_LastRecord)(_MergeWordXML2* This, LONG* pnLastRecord);
  HRESULT (*put_MaxDataSize)(_MergeWordXML2* This, LONGLONG nMaxDataSize);
  HRESULT (*get_MaxDataSize)(_MergeWordXML2* This, LONGLONG* pnMaxDataSize);
  HRESULT (*put_Language)(_MergeWordXML2* This, BSTR sLanguage);
  HRESULT (*get_Language)(_MergeWordXML2* This, BSTR* psLanguage);
  HRESULT (*Check)(_MergeWordXML2* This, BSTR sXMLPath, BSTR sModelePath, BSTR* psReport);
  HRESULT (*put_OutputFolder)(_MergeWordXML2* This, BSTR sOutputFolder);
  HRESULT (*get_OutputFolder)(_MergeWordXML2* This, BSTR* psOutputFolder);
};
extern const DualVtbl kDualVtbl;
extern const IConnectionPointContainerVtbl kContainerVtbl;
extern const IConnectionPointVtbl kPointVtbl;

}  // namespace corvane::automation

#endif  // CORVANE_COMPONENT_AUTOMATION_OBJECT_H_
