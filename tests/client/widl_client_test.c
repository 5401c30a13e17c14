/* A C client of libcorvane.so built from what widl makes of
 * resources/corvane.idl, and from nothing of ours: widl's header (corvane.h),
 * which also defines the identifiers (INITGUID), over the Windows headers it
 * includes. It loads the library with dlopen and drives MergeWordXML as
 * a client on another system would: the class factory, QueryInterface,
 * GetIDsOfNames against the DISPIDs the IDL declares, merges through the
 * vtable and through Invoke, the event through the connection point; and the
 * same for the second dual interface and its event interface: a range of the
 * records merged, and the progress heard.
 *
 *   widl_client_test LIBRARY EXAMPLES_FOLDER
 *
 * The library follows the System V calling convention of x86-64 Linux, as every
 * C function there does; the Windows headers would declare the interfaces' entries
 * with another one, so __stdcall is made empty before they declare any. Exit
 * status 0 when every check passed, 1 otherwise, 2 on a usage error. */
#define _DEFAULT_SOURCE
#define INITGUID
#define COBJMACROS
#define WIN32_LEAN_AND_MEAN

/* The sockets header the Windows headers bring in takes u_short from here. */
#include <sys/types.h>
#include <windef.h>
#undef __stdcall
#define __stdcall

#include <cguid.h>
#include <dlfcn.h>
#include <ocidl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane.h"

/* The all-zero GUID (IID_NULL), which the headers declare and a system library
 * defines. */
const GUID GUID_NULL;

static int failures;
static int checks;

#define CHECK(cond, ...)                                                       \
  do {                                                                         \
    ++checks;                                                                  \
    if (!(cond)) {                                                             \
      ++failures;                                                              \
      fprintf(stderr, "%s:%d: CHECK(%s) failed: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                                            \
      fputc('\n', stderr);                                                     \
    }                                                                          \
  } while (0)

#define CHECK_HR(call, want)                                                                     \
  do {                                                                                           \
    HRESULT got_ = (call), want_ = (want);                                                       \
    CHECK(got_ == want_, "%s: got 0x%08X, want 0x%08X", #call, (unsigned)got_, (unsigned)want_); \
  } while (0)

#define REQUIRE(cond, ...)            \
  do {                                \
    int before_ = failures;           \
    CHECK(cond, __VA_ARGS__);         \
    if (failures != before_) exit(1); \
  } while (0)

/* The library's exports, with the types the Windows headers give them. */
static void* library;
static HRESULT (*pDllGetClassObject)(REFCLSID, REFIID, void**);
static HRESULT (*pDllCanUnloadNow)(void);
static BSTR (*pSysAllocStringLen)(const OLECHAR*, UINT);
static void (*pSysFreeString)(BSTR);
static UINT (*pSysStringLen)(BSTR);
static void (*pVariantInit)(VARIANTARG*);
static HRESULT (*pVariantClear)(VARIANTARG*);

static void load_export(const char* name, void* slot, size_t size) {
  void* symbol = dlsym(library, name);
  REQUIRE(symbol != NULL, "the library exports no %s: %s", name, dlerror());
  memcpy(slot, &symbol, size);
}
#define LOAD(name) load_export(#name, &p##name, sizeof p##name)

/* ASCII and Latin-1 text only: the paths of the test are made so. */
static BSTR bstr(const char* text) {
  size_t n = strlen(text);
  BSTR b = pSysAllocStringLen(NULL, (UINT)n);
  REQUIRE(b != NULL, "SysAllocStringLen");
  for (size_t i = 0; i < n; ++i) b[i] = (OLECHAR)(unsigned char)text[i];
  return b;
}

static int bstr_is(BSTR b, const char* text) {
  size_t n = strlen(text);
  if (pSysStringLen(b) != n) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != (OLECHAR)(unsigned char)text[i]) return 0;
  }
  return 1;
}

static int starts_with(BSTR b, const char* text) {
  size_t n = strlen(text);
  if (pSysStringLen(b) < n) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != (OLECHAR)(unsigned char)text[i]) return 0;
  }
  return 1;
}

static int same_guid(REFGUID a, REFGUID b) { return memcmp(a, b, sizeof(GUID)) == 0; }

static char folder[4096];

static BSTR bstr_in_folder(const char* name) {
  char path[4200];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  return bstr(path);
}

/* 1 when folder/name is a zip package, 0 when absent, -1 otherwise. */
static int package_in_folder(const char* name) {
  char path[4200];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  FILE* in = fopen(path, "rb");
  if (in == NULL) return 0;
  char head[2] = {0, 0};
  size_t n = fread(head, 1, 2, in);
  fclose(in);
  remove(path);
  return n == 2 && head[0] == 'P' && head[1] == 'K' ? 1 : -1;
}

static void check_documents(const char* base) {
  for (int k = 1; k <= 3; ++k) {
    char name[256];
    snprintf(name, sizeof name, "%s%d.doc", base, k);
    CHECK(package_in_folder(name) == 1, "%s is not a saved package", name);
  }
}

static void copy_file(const char* from, const char* name) {
  char to[4200];
  snprintf(to, sizeof to, "%s/%s", folder, name);
  FILE* in = fopen(from, "rb");
  REQUIRE(in != NULL, "cannot read %s", from);
  FILE* out = fopen(to, "wb");
  REQUIRE(out != NULL, "cannot write %s", to);
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  fclose(in);
  REQUIRE(fclose(out) == 0, "cannot write %s", to);
}

/* ------------------------------------------------------------------------ */
/* An event sink, typed as the Windows headers type IDispatch. */

typedef struct Sink {
  IDispatch dispatch;
  ULONG refs;
  const IID* events_iid; /* the event interface it answers besides IDispatch */
  int events;
  DISPID last_id;
  char text[512];
  char log[2048]; /* the progress events, as "RecordDone 2/3;DocumentSaved <path>;" */
} Sink;

static HRESULT STDMETHODCALLTYPE sink_query_interface(IDispatch* This, REFIID riid, void** ppv) {
  if (same_guid(riid, &IID_IUnknown) || same_guid(riid, &IID_IDispatch) ||
      same_guid(riid, ((Sink*)This)->events_iid)) {
    *ppv = This;
    ((Sink*)This)->refs++;
    return S_OK;
  }
  *ppv = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE sink_add_ref(IDispatch* This) { return ++((Sink*)This)->refs; }
static ULONG STDMETHODCALLTYPE sink_release(IDispatch* This) { return --((Sink*)This)->refs; }

static HRESULT STDMETHODCALLTYPE sink_get_type_info_count(IDispatch* This, UINT* count) {
  (void)This;
  *count = 0;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE sink_get_type_info(IDispatch* This, UINT i, LCID lcid,
                                                    ITypeInfo** info) {
  (void)This, (void)i, (void)lcid;
  *info = NULL;
  return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE sink_get_ids_of_names(IDispatch* This, REFIID riid,
                                                       LPOLESTR* names, UINT n, LCID lcid,
                                                       DISPID* ids) {
  (void)This, (void)riid, (void)names, (void)lcid;
  for (UINT i = 0; i < n; ++i) ids[i] = DISPID_UNKNOWN;
  return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE sink_invoke(IDispatch* This, DISPID id, REFIID riid, LCID lcid,
                                             WORD flags, DISPPARAMS* params, VARIANT* result,
                                             EXCEPINFO* excep, UINT* arg_err) {
  Sink* sink = (Sink*)This;
  (void)riid, (void)lcid, (void)flags, (void)result, (void)excep, (void)arg_err;
  sink->events++;
  sink->last_id = id;
  sink->text[0] = '\0';
  if (id == DISPID_MergeWordXML_ExecutionError && params->cArgs == 1 &&
      V_VT(&params->rgvarg[0]) == (VT_VARIANT | VT_BYREF) &&
      V_VT(V_VARIANTREF(&params->rgvarg[0])) == VT_BSTR) {
    BSTR text = V_BSTR(V_VARIANTREF(&params->rgvarg[0]));
    UINT n = pSysStringLen(text);
    UINT i = 0;
    for (; i < n && i + 1 < sizeof sink->text; ++i) sink->text[i] = (char)text[i];
    sink->text[i] = '\0';
  } else if (id == DISPID_MergeWordXML2_RecordDone && params->cArgs == 2 &&
             V_VT(&params->rgvarg[0]) == VT_I4 && V_VT(&params->rgvarg[1]) == VT_I4) {
    size_t used = strlen(sink->log);
    snprintf(sink->log + used, sizeof sink->log - used, "RecordDone %d/%d;",
             (int)V_I4(&params->rgvarg[1]), (int)V_I4(&params->rgvarg[0]));
  } else if (id == DISPID_MergeWordXML2_DocumentSaved && params->cArgs == 1 &&
             V_VT(&params->rgvarg[0]) == VT_BSTR) {
    BSTR path = V_BSTR(&params->rgvarg[0]);
    size_t used = strlen(sink->log);
    used += (size_t)snprintf(sink->log + used, sizeof sink->log - used, "DocumentSaved ");
    for (UINT i = 0; i < pSysStringLen(path) && used + 2 < sizeof sink->log; ++i) {
      sink->log[used++] = (char)path[i];
    }
    sink->log[used++] = ';';
    sink->log[used] = '\0';
  }
  return S_OK;
}

static const IDispatchVtbl sink_vtbl = {
    sink_query_interface, sink_add_ref,          sink_release, sink_get_type_info_count,
    sink_get_type_info,   sink_get_ids_of_names, sink_invoke,
};

/* ------------------------------------------------------------------------ */

static _MergeWordXML* create_object(void) {
  IClassFactory* factory = NULL;
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory, (void**)&factory), S_OK);
  REQUIRE(factory != NULL, "no class factory");
  _MergeWordXML* object = NULL;
  CHECK_HR(factory->lpVtbl->CreateInstance(factory, NULL, &IID__MergeWordXML, (void**)&object),
           S_OK);
  IClassFactory_Release(factory);
  REQUIRE(object != NULL, "no object");
  return object;
}

static void test_factory_and_interfaces(void) {
  IClassFactory* factory = NULL;
  CHECK_HR(pDllGetClassObject(&LIBID_Corvane, &IID_IClassFactory, (void**)&factory),
           CLASS_E_CLASSNOTAVAILABLE);
  CHECK(factory == NULL, "a factory for the type library's id");

  _MergeWordXML* o = create_object();
  static const struct {
    const char* name;
    const IID* iid;
    HRESULT hr;
  } cases[] = {
      {"IUnknown", &IID_IUnknown, S_OK},
      {"IDispatch", &IID_IDispatch, S_OK},
      {"_MergeWordXML", &IID__MergeWordXML, S_OK},
      {"IConnectionPointContainer", &IID_IConnectionPointContainer, S_OK},
      {"__MergeWordXML", &DIID___MergeWordXML, E_NOINTERFACE},
      {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
  };
  IUnknown* identity = NULL;
  CHECK_HR(_MergeWordXML_QueryInterface(o, &IID_IUnknown, (void**)&identity), S_OK);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    IUnknown* p = NULL;
    HRESULT hr = _MergeWordXML_QueryInterface(o, cases[i].iid, (void**)&p);
    CHECK(hr == cases[i].hr, "QueryInterface(%s): 0x%08X", cases[i].name, (unsigned)hr);
    if (hr == S_OK && p != NULL) {
      IUnknown* back = NULL;
      CHECK_HR(IUnknown_QueryInterface(p, &IID_IUnknown, (void**)&back), S_OK);
      CHECK(back == identity, "IUnknown through %s is another object", cases[i].name);
      if (back) IUnknown_Release(back);
      IUnknown_Release(p);
    }
  }
  if (identity) IUnknown_Release(identity);

  /* Names to the DISPIDs the IDL declares, through the dual interface's
   * IDispatch entries. */
  static const struct {
    const char* name;
    DISPID id;
  } names[] = {
      {"ExecuteMergeXML", DISPID_MergeWordXML_ExecuteMergeXML},
      {"CancelMerge", DISPID_MergeWordXML_CancelMerge},
      {"saveAuto", DISPID_MergeWordXML_saveAuto},
      {"OutputFileName", DISPID_MergeWordXML_OutputFileName},
      {"DISPLAYEMPTYFIELDS", DISPID_MergeWordXML_displayEmptyFields},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    BSTR name = bstr(names[i].name);
    DISPID id = DISPID_UNKNOWN;
    CHECK_HR(_MergeWordXML_GetIDsOfNames(o, &IID_NULL, &name, 1, 0x0409, &id), S_OK);
    CHECK(id == names[i].id, "%s: DISPID 0x%08X, the IDL says 0x%08X", names[i].name, (unsigned)id,
          (unsigned)names[i].id);
    pSysFreeString(name);
  }
  BSTR unknown = bstr("ExecutionError");
  DISPID id = 0;
  CHECK_HR(_MergeWordXML_GetIDsOfNames(o, &IID_NULL, &unknown, 1, 0x0409, &id), DISP_E_UNKNOWNNAME);
  pSysFreeString(unknown);

  UINT count = 7;
  CHECK_HR(_MergeWordXML_GetTypeInfoCount(o, &count), S_OK);
  CHECK(count == 0, "GetTypeInfoCount %u", count);
  CHECK(_MergeWordXML_Release(o) == 0, "references left");
}

static void test_merge_by_vtable(void) {
  _MergeWordXML* o = create_object();
  VARIANT_BOOL flag = 7;
  CHECK_HR(_MergeWordXML_get_saveAuto(o, &flag), S_OK);
  CHECK(flag == VARIANT_FALSE, "a new object's saveAuto %d", flag);
  flag = VARIANT_TRUE;
  CHECK_HR(_MergeWordXML_put_saveAuto(o, &flag), S_OK);
  CHECK_HR(_MergeWordXML_put_displayEmptyFields(o, &flag), S_OK);
  flag = 0;
  CHECK_HR(_MergeWordXML_get_displayEmptyFields(o, &flag), S_OK);
  CHECK(flag == VARIANT_TRUE, "displayEmptyFields %d", flag);
  BSTR name = bstr("Vtbl");
  CHECK_HR(_MergeWordXML_put_OutputFileName(o, &name), S_OK);
  pSysFreeString(name);
  name = NULL;
  CHECK_HR(_MergeWordXML_get_OutputFileName(o, &name), S_OK);
  CHECK(bstr_is(name, "Vtbl"), "OutputFileName read back differs");
  pSysFreeString(name);

  BSTR data = bstr_in_folder("invoices.xml");
  BSTR model = bstr_in_folder("invoice.dotx");
  CHECK_HR(_MergeWordXML_ExecuteMergeXML(o, &data, &model), S_OK);
  CHECK(starts_with(data, folder), "ExecuteMergeXML changed its argument");
  pSysFreeString(data);
  pSysFreeString(model);
  check_documents("Vtbl");
  CHECK(_MergeWordXML_Release(o) == 0, "references left");
}

static HRESULT invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT n, VARIANT* result) {
  DISPID named = DISPID_PROPERTYPUT;
  int put = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params = {args, put ? &named : NULL, n, put ? 1u : 0u};
  UINT arg_err = 0;
  return IDispatch_Invoke(d, id, &IID_NULL, 0x0409, flags, &params, result, NULL, &arg_err);
}

static void test_merge_by_invoke(void) {
  _MergeWordXML* o = create_object();
  IDispatch* d = NULL;
  CHECK_HR(_MergeWordXML_QueryInterface(o, &IID_IDispatch, (void**)&d), S_OK);
  REQUIRE(d != NULL, "no IDispatch");

  VARIANT arg;
  pVariantInit(&arg);
  V_VT(&arg) = VT_BOOL;
  V_BOOL(&arg) = VARIANT_TRUE;
  CHECK_HR(invoke(d, DISPID_MergeWordXML_saveAuto, DISPATCH_PROPERTYPUT, &arg, 1, NULL), S_OK);
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = bstr("Invoked");
  CHECK_HR(invoke(d, DISPID_MergeWordXML_OutputFileName, DISPATCH_PROPERTYPUT, &arg, 1, NULL),
           S_OK);
  pVariantClear(&arg);

  VARIANT result;
  pVariantInit(&result);
  CHECK_HR(invoke(d, DISPID_MergeWordXML_saveAuto, DISPATCH_PROPERTYGET, NULL, 0, &result), S_OK);
  CHECK(V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE, "saveAuto by Invoke");
  pVariantClear(&result);
  CHECK_HR(invoke(d, DISPID_MergeWordXML_OutputFileName, DISPATCH_PROPERTYGET, NULL, 0, &result),
           S_OK);
  CHECK(V_VT(&result) == VT_BSTR && bstr_is(V_BSTR(&result), "Invoked"),
        "OutputFileName by Invoke");
  pVariantClear(&result);

  /* Arguments last one first. */
  VARIANT args[2];
  pVariantInit(&args[0]);
  pVariantInit(&args[1]);
  V_VT(&args[1]) = VT_BSTR;
  V_BSTR(&args[1]) = bstr_in_folder("invoices.xml");
  V_VT(&args[0]) = VT_BSTR;
  V_BSTR(&args[0]) = bstr_in_folder("invoice.dotx");
  CHECK_HR(invoke(d, DISPID_MergeWordXML_ExecuteMergeXML, DISPATCH_METHOD, args, 2, NULL), S_OK);
  pVariantClear(&args[0]);
  pVariantClear(&args[1]);
  check_documents("Invoked");

  IDispatch_Release(d);
  CHECK(_MergeWordXML_Release(o) == 0, "references left");
}

static void test_event(void) {
  _MergeWordXML* o = create_object();
  IConnectionPointContainer* container = NULL;
  CHECK_HR(_MergeWordXML_QueryInterface(o, &IID_IConnectionPointContainer, (void**)&container),
           S_OK);
  REQUIRE(container != NULL, "no IConnectionPointContainer");
  IConnectionPoint* point = NULL;
  CHECK_HR(IConnectionPointContainer_FindConnectionPoint(container, &DIID___MergeWordXML, &point),
           S_OK);
  REQUIRE(point != NULL, "no connection point for __MergeWordXML");
  IID iid;
  CHECK_HR(IConnectionPoint_GetConnectionInterface(point, &iid), S_OK);
  CHECK(same_guid(&iid, &DIID___MergeWordXML), "the point serves another interface");

  Sink sink;
  memset(&sink, 0, sizeof sink);
  sink.dispatch.lpVtbl = (IDispatchVtbl*)&sink_vtbl;
  sink.refs = 1;
  sink.events_iid = &DIID___MergeWordXML;
  DWORD cookie = 0;
  CHECK_HR(IConnectionPoint_Advise(point, (IUnknown*)&sink.dispatch, &cookie), S_OK);
  CHECK(cookie != 0, "no cookie");

  BSTR data = bstr_in_folder("missing.xml");
  BSTR model = bstr_in_folder("invoice.dotx");
  CHECK_HR(_MergeWordXML_ExecuteMergeXML(o, &data, &model), S_OK);
  CHECK(sink.events == 1, "%d events", sink.events);
  CHECK(sink.last_id == DISPID_MergeWordXML_ExecutionError, "event DISPID %d", (int)sink.last_id);
  CHECK(strncmp(sink.text, "Error in ExecuteMergeXML;91;", 28) == 0, "event text \"%s\"",
        sink.text);

  /* Unadvised, the sink hears nothing more and holds no reference. */
  CHECK_HR(IConnectionPoint_Unadvise(point, cookie), S_OK);
  CHECK_HR(_MergeWordXML_ExecuteMergeXML(o, &data, &model), S_OK);
  CHECK(sink.events == 1, "%d events after Unadvise", sink.events);
  CHECK(sink.refs == 1, "the sink holds %u references", (unsigned)sink.refs);
  pSysFreeString(data);
  pSysFreeString(model);

  IConnectionPoint_Release(point);
  IConnectionPointContainer_Release(container);
  CHECK(_MergeWordXML_Release(o) == 0, "references left");
}

/* The second dual interface: the same object, the run's options, and the
 * progress events on their own connection point. */
static void test_second_interface(void) {
  _MergeWordXML* o = create_object();
  _MergeWordXML2* o2 = NULL;
  CHECK_HR(_MergeWordXML_QueryInterface(o, &IID__MergeWordXML2, (void**)&o2), S_OK);
  REQUIRE(o2 != NULL, "no _MergeWordXML2");
  CHECK((void*)o2 == (void*)o, "another pointer for _MergeWordXML2");

  static const struct {
    const char* name;
    DISPID id;
  } names[] = {
      {"FirstRecord", DISPID_MergeWordXML2_FirstRecord},
      {"LastRecord", DISPID_MergeWordXML2_LastRecord},
      {"MaxDataSize", DISPID_MergeWordXML2_MaxDataSize},
      {"Language", DISPID_MergeWordXML2_Language},
      {"Check", DISPID_MergeWordXML2_Check},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    BSTR name = bstr(names[i].name);
    DISPID id = DISPID_UNKNOWN;
    CHECK_HR(_MergeWordXML2_GetIDsOfNames(o2, &IID_NULL, &name, 1, 0x0409, &id), S_OK);
    CHECK(id == names[i].id, "%s: DISPID 0x%08X, the IDL says 0x%08X", names[i].name, (unsigned)id,
          (unsigned)names[i].id);
    pSysFreeString(name);
  }

  LONG n = 0;
  LONGLONG size = 0;
  CHECK_HR(_MergeWordXML2_get_LastRecord(o2, &n), S_OK);
  CHECK(n == 0x7FFFFFFF, "a new object's LastRecord %d", (int)n);
  CHECK_HR(_MergeWordXML2_get_MaxDataSize(o2, &size), S_OK);
  CHECK(size == ((LONGLONG)2 << 30), "a new object's MaxDataSize %lld", (long long)size);
  CHECK_HR(_MergeWordXML2_put_FirstRecord(o2, 0), E_INVALIDARG);
  CHECK_HR(_MergeWordXML2_put_FirstRecord(o2, 2), S_OK);
  CHECK_HR(_MergeWordXML2_get_FirstRecord(o2, &n), S_OK);
  CHECK(n == 2, "FirstRecord %d", (int)n);
  BSTR tag = bstr("de-CH");
  CHECK_HR(_MergeWordXML2_put_Language(o2, tag), S_OK);
  pSysFreeString(tag);
  tag = NULL;
  CHECK_HR(_MergeWordXML2_get_Language(o2, &tag), S_OK);
  CHECK(bstr_is(tag, "de-CH"), "Language read back differs");
  pSysFreeString(tag);

  IConnectionPointContainer* container = NULL;
  CHECK_HR(_MergeWordXML2_QueryInterface(o2, &IID_IConnectionPointContainer, (void**)&container),
           S_OK);
  REQUIRE(container != NULL, "no IConnectionPointContainer");
  IConnectionPoint* point = NULL;
  CHECK_HR(IConnectionPointContainer_FindConnectionPoint(container, &DIID___MergeWordXML2, &point),
           S_OK);
  REQUIRE(point != NULL, "no connection point for __MergeWordXML2");
  Sink sink;
  memset(&sink, 0, sizeof sink);
  sink.dispatch.lpVtbl = (IDispatchVtbl*)&sink_vtbl;
  sink.refs = 1;
  sink.events_iid = &DIID___MergeWordXML2;
  DWORD cookie = 0;
  CHECK_HR(IConnectionPoint_Advise(point, (IUnknown*)&sink.dispatch, &cookie), S_OK);

  /* Records 2 and 3 of 3, saved in a folder of their own and heard. */
  VARIANT_BOOL flag = VARIANT_TRUE;
  CHECK_HR(_MergeWordXML2_put_saveAuto(o2, &flag), S_OK);
  char out[4200];
  snprintf(out, sizeof out, "%s/out", folder);
  REQUIRE(mkdir(out, 0700) == 0, "mkdir(%s)", out);
  BSTR out_folder = bstr(out);
  CHECK_HR(_MergeWordXML2_put_OutputFolder(o2, out_folder), S_OK);
  pSysFreeString(out_folder);
  BSTR name = bstr("Second");
  CHECK_HR(_MergeWordXML2_put_OutputFileName(o2, &name), S_OK);
  pSysFreeString(name);
  BSTR data = bstr_in_folder("invoices.xml");
  BSTR model = bstr_in_folder("invoice.dotx");
  CHECK_HR(_MergeWordXML2_ExecuteMergeXML(o2, &data, &model), S_OK);
  char expected[2 * sizeof folder + 128];
  snprintf(expected, sizeof expected,
           "DocumentSaved %s/out/Second2.doc;RecordDone 2/3;DocumentSaved %s/out/Second3.doc;"
           "RecordDone 3/3;",
           folder, folder);
  CHECK(strcmp(sink.log, expected) == 0, "progress \"%s\", want \"%s\"", sink.log, expected);
  CHECK(sink.events == 4, "%d progress events", sink.events);
  CHECK(package_in_folder("out/Second1.doc") == 0, "record 1 was merged");
  CHECK(package_in_folder("Second2.doc") == 0, "Second2.doc saved beside the template");
  CHECK(package_in_folder("out/Second2.doc") == 1, "Second2.doc is not a saved package");
  CHECK(package_in_folder("out/Second3.doc") == 1, "Second3.doc is not a saved package");

  /* The dry run: the command's JSON report, and nothing written. */
  BSTR report = NULL;
  CHECK_HR(_MergeWordXML2_Check(o2, data, model, &report), S_OK);
  CHECK(starts_with(report, "{\n  \"records\": 3,\n  \"documents\": 3,"),
        "the report does not start as check --json's");
  pSysFreeString(report);
  CHECK(sink.events == 4, "the dry run raised %d progress events", sink.events - 4);

  CHECK_HR(IConnectionPoint_Unadvise(point, cookie), S_OK);
  CHECK_HR(_MergeWordXML2_ExecuteMergeXML(o2, &data, &model), S_OK);
  CHECK(sink.events == 4, "%d progress events after Unadvise", sink.events);
  CHECK(sink.refs == 1, "the sink holds %u references", (unsigned)sink.refs);
  package_in_folder("out/Second2.doc");
  package_in_folder("out/Second3.doc");
  rmdir(out);
  pSysFreeString(data);
  pSysFreeString(model);

  IConnectionPoint_Release(point);
  IConnectionPointContainer_Release(container);
  _MergeWordXML2_Release(o2);
  CHECK(_MergeWordXML_Release(o) == 0, "references left");
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY EXAMPLES_FOLDER\n", argv[0]);
    return 2;
  }
  const char* tmp = getenv("TMPDIR");
  snprintf(folder, sizeof folder, "%s/corvane-widl-client-XXXXXX", tmp && *tmp ? tmp : "/tmp");
  REQUIRE(mkdtemp(folder) != NULL, "mkdtemp(%s)", folder);
  char from[4200];
  snprintf(from, sizeof from, "%s/invoices.xml", argv[2]);
  copy_file(from, "invoices.xml");
  snprintf(from, sizeof from, "%s/invoice.dotx", argv[2]);
  copy_file(from, "invoice.dotx");

  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  REQUIRE(library != NULL, "dlopen(%s): %s", argv[1], dlerror());
  LOAD(DllGetClassObject);
  LOAD(DllCanUnloadNow);
  LOAD(SysAllocStringLen);
  LOAD(SysFreeString);
  LOAD(SysStringLen);
  LOAD(VariantInit);
  LOAD(VariantClear);

  test_factory_and_interfaces();
  test_merge_by_vtable();
  test_merge_by_invoke();
  test_event();
  test_second_interface();
  CHECK_HR(pDllCanUnloadNow(), S_OK);

  printf("%d of %d checks passed\n", checks - failures, checks);
  if (failures == 0) {
    char path[4200];
    snprintf(path, sizeof path, "%s/invoices.xml", folder);
    remove(path);
    snprintf(path, sizeof path, "%s/invoice.dotx", folder);
    remove(path);
    remove(folder);
    return 0;
  }
  fprintf(stderr, "the files are in %s\n", folder);
  return 1;
}
