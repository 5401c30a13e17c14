// The MergeWordXML object as an automation client sees it: one C++
// corvane::MergeWordXML behind the dual interface _MergeWordXML (which is also
// its IUnknown and IDispatch), IConnectionPointContainer, and the one
// connection point of the event interface __MergeWordXML.
//
// The object belongs to the thread that created it: every entry but AddRef and
// Release answers RPC_E_WRONG_THREAD on any other thread. The connection point
// and the enumerators hand out references to the object's count.
#ifndef CORVANE_COMPONENT_AUTOMATION_OBJECT_H_
#define CORVANE_COMPONENT_AUTOMATION_OBJECT_H_

#include <atomic>
#include <string>
#include <vector>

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

  // The interface pointers; none of them adds a reference.
  _MergeWordXML* Dual() { return &dual_.iface; }
  IConnectionPointContainer* Container() { return &container_.iface; }
  IConnectionPoint* Point() { return &point_.iface; }

  static AutomationObject* Of(_MergeWordXML* p) { return Part<_MergeWordXML>::Owner(p); }
  static AutomationObject* Of(IConnectionPointContainer* p) {
    return Part<IConnectionPointContainer>::Owner(p);
  }
  static AutomationObject* Of(IConnectionPoint* p) { return Part<IConnectionPoint>::Owner(p); }

  // The members once their arguments are read, shared by the vtable and
  // Invoke. The caller has checked the thread. A run asked for during a run of
  // this object is E_ILLEGAL_METHOD_CALL, with no event.
  HRESULT Execute(const std::string& sXMLPath, const std::string& sModelePath);
  MergeWordXML& Merge() { return merge_; }

  // IDispatch (automation_dispatch.cc).
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
  HRESULT Invoke(DISPID member, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 UINT* arg_err);

  // The connection point and its container (automation_events.cc).
  HRESULT Advise(IUnknown* sink, DWORD* cookie);
  HRESULT Unadvise(DWORD cookie);
  HRESULT EnumConnections(IEnumConnections** out);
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
  struct Connection {
    DWORD cookie;
    IDispatch* sink;  // one reference held
  };

  AutomationObject();
  ~AutomationObject();

  // Sends the text to every advised sink (automation_events.cc).
  void RaiseExecutionError(const std::string& text) noexcept;
  void ReleaseConnections() noexcept;

  Part<_MergeWordXML> dual_;
  Part<IConnectionPointContainer> container_;
  Part<IConnectionPoint> point_;
  std::atomic<ULONG> refs_{1};
  OwnerThread owner_;
  MergeWordXML merge_;
  std::vector<Connection> connections_;  // in Advise order
  DWORD last_cookie_ = 0;
  bool running_ = false;  // inside Execute
};

// The vtables of the object's interfaces.
extern const _MergeWordXMLVtbl kDualVtbl;
extern const IConnectionPointContainerVtbl kContainerVtbl;
extern const IConnectionPointVtbl kPointVtbl;

}  // namespace corvane::automation

#endif  // CORVANE_COMPONENT_AUTOMATION_OBJECT_H_
