// The class factory of MergeWordXML and the library's two class exports. The
// factory has no thread of its own: any thread may use it, and the object it
// creates belongs to the thread that asked.
#include <atomic>

#include "component/automation_object.h"
#include "platform/word/word.h"

CORVANE_BINARY_INTERFACE_BEGIN

namespace corvane::automation {

namespace {

std::atomic<long> g_module_users{0};
std::atomic<long> g_server_locks{0};

class ClassFactory {
 public:
  static IClassFactory* Create() { return &(new ClassFactory)->face_.iface; }

 private:
  struct Face {
    IClassFactory iface;
    ClassFactory* self;
  };

  ClassFactory() : face_{{&kVtbl}, this} { LockModule(); }
  ~ClassFactory() { UnlockModule(); }

  static ClassFactory* Of(IClassFactory* p) { return reinterpret_cast<Face*>(p)->self; }

  static HRESULT QueryInterface(IClassFactory* This, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (riid == nullptr) return E_POINTER;
    if (!IsIid(riid, IID_IUnknown) && !IsIid(riid, IID_IClassFactory)) return E_NOINTERFACE;
    AddRef(This);
    *out = This;
    return S_OK;
  }
  static ULONG AddRef(IClassFactory* This) {
    return Of(This)->refs_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  static ULONG Release(IClassFactory* This) {
    ClassFactory* self = Of(This);
    const ULONG left = self->refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete self;
    return left;
  }
  static HRESULT CreateInstance(IClassFactory*, IUnknown* pUnkOuter, REFIID riid,
                                void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if (riid == nullptr) return E_POINTER;
    return AutomationObject::Create(riid, ppvObject);
  }
  static HRESULT LockServer(IClassFactory*, BOOL fLock) {
    if (fLock) {
      g_server_locks.fetch_add(1);
      LockModule();
      return S_OK;
    }
    // An unlock without its lock would let the count reach zero under a
    // client that still holds a lock.
    long locks = g_server_locks.load();
    do {
      if (locks == 0) return E_UNEXPECTED;
    } while (!g_server_locks.compare_exchange_weak(locks, locks - 1));
    UnlockModule();
    return S_OK;
  }

  static const IClassFactoryVtbl kVtbl;

  Face face_;
  std::atomic<ULONG> refs_{1};
};

const IClassFactoryVtbl ClassFactory::kVtbl = {
    QueryInterface, AddRef, Release, CreateInstance, LockServer,
};

}  // namespace

void LockModule() noexcept { g_module_users.fetch_add(1); }
void UnlockModule() noexcept { g_module_users.fetch_sub(1); }
// A word processor a run left (documents of an object not yet released, or a
// run that failed before its end) is the library's code in use too.
bool ModuleInUse() noexcept { return g_module_users.load() != 0 || word::LiveApplications() != 0; }

}  // namespace corvane::automation

using corvane::automation::Guarded;
using corvane::automation::IsIid;

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid == nullptr || riid == nullptr) return E_POINTER;
  if (!IsIid(rclsid, CLSID_MergeWordXML)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!IsIid(riid, IID_IUnknown) && !IsIid(riid, IID_IClassFactory)) return E_NOINTERFACE;
  return Guarded([&] {
    *ppv = corvane::automation::ClassFactory::Create();
    return S_OK;
  });
}

HRESULT DllCanUnloadNow(void) { return corvane::automation::ModuleInUse() ? S_FALSE : S_OK; }

}  // extern "C"

CORVANE_BINARY_INTERFACE_END
