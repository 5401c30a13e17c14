/* A C client of libcorvane.so that knows nothing but corvane/automation.h: it
 * loads the library with dlopen, creates MergeWordXML through the class
 * factory and drives it by vtable, by name, through its events and from a
 * thread it does not belong to.
 *
 *   c_client_test LIBRARY EXAMPLES_FOLDER
 *
 * The examples (invoices.xml, invoice.dotx) are copied into a fresh temporary
 * folder whose name is not ASCII; the folder is removed when every check
 * passed and kept (its path printed) otherwise. Exit status 0 when every check
 * passed, 1 otherwise, 2 on a usage error. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvane/automation.h"

static int failures;

#define CHECK(cond, ...)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      ++failures;                                                              \
      fprintf(stderr, "%s:%d: CHECK(%s) failed: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                                            \
      fputc('\n', stderr);                                                     \
    }                                                                          \
  } while (0)

/* Evaluates CALL once and compares its HRESULT with WANT. */
#define CHECK_HR(call, want)                                                                     \
  do {                                                                                           \
    HRESULT got_ = (call), want_ = (want);                                                       \
    CHECK(got_ == want_, "%s: got 0x%08X, want 0x%08X", #call, (unsigned)got_, (unsigned)want_); \
  } while (0)

#define CHECK_INT(got, want)                                                                       \
  do {                                                                                             \
    long long got_ = (long long)(got), want_ = (long long)(want);                                  \
    CHECK(got_ == want_, "%s: got %lld (0x%llX), want %lld", #got, got_, (unsigned long long)got_, \
          want_);                                                                                  \
  } while (0)

/* Without it nothing else can run. */
#define REQUIRE(cond, ...)            \
  do {                                \
    int before_ = failures;           \
    CHECK(cond, __VA_ARGS__);         \
    if (failures != before_) exit(1); \
  } while (0)

/* ------------------------------------------------------------------------ */
/* The library's exports. */

static void* library;
static HRESULT (*pDllGetClassObject)(REFCLSID, REFIID, void**);
static HRESULT (*pDllCanUnloadNow)(void);
static HRESULT (*pDllRegisterServer)(void);
static HRESULT (*pDllUnregisterServer)(void);
static BSTR (*pSysAllocString)(const OLECHAR*);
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

static void load_library(const char* path) {
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  REQUIRE(library != NULL, "dlopen(%s): %s", path, dlerror());
  LOAD(DllGetClassObject);
  LOAD(DllCanUnloadNow);
  LOAD(DllRegisterServer);
  LOAD(DllUnregisterServer);
  LOAD(SysAllocString);
  LOAD(SysAllocStringLen);
  LOAD(SysFreeString);
  LOAD(SysStringLen);
  LOAD(VariantInit);
  LOAD(VariantClear);
}

/* ------------------------------------------------------------------------ */
/* UTF-8 <-> UTF-16, so that the checks can be written as C strings. */

/* UTF-16 units of a valid UTF-8 string into out (room for cap units); returns
 * the count. */
static size_t utf16_of(const char* text, OLECHAR* out, size_t cap) {
  const unsigned char* s = (const unsigned char*)text;
  size_t n = 0;
  while (*s) {
    uint32_t c;
    int extra;
    if (*s < 0x80) {
      c = *s;
      extra = 0;
    } else if (*s < 0xE0) {
      c = *s & 0x1F;
      extra = 1;
    } else if (*s < 0xF0) {
      c = *s & 0x0F;
      extra = 2;
    } else {
      c = *s & 0x07;
      extra = 3;
    }
    ++s;
    while (extra-- > 0 && *s) c = (c << 6) | (*s++ & 0x3F);
    if (c >= 0x10000) {
      if (n + 2 <= cap) {
        out[n] = (OLECHAR)(0xD800 + ((c - 0x10000) >> 10));
        out[n + 1] = (OLECHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      n += 2;
    } else {
      if (n < cap) out[n] = (OLECHAR)c;
      n += 1;
    }
  }
  return n;
}

/* A new BSTR holding text (the caller frees it). */
static BSTR bstr(const char* text) {
  size_t n = utf16_of(text, NULL, 0);
  BSTR b = pSysAllocStringLen(NULL, (UINT)n);
  REQUIRE(b != NULL, "SysAllocStringLen(NULL, %zu) returned NULL", n);
  utf16_of(text, b, n);
  return b;
}

/* UTF-8 of n UTF-16 units into out (cap bytes, always terminated); an
 * unpaired surrogate shows as '?'. */
static const char* utf8_of_units(const OLECHAR* s, size_t n, char* out, size_t cap) {
  size_t o = 0;
  for (size_t i = 0; i < n && o + 5 < cap; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = '?';
    }
    if (c < 0x80) {
      out[o++] = (char)c;
    } else if (c < 0x800) {
      out[o++] = (char)(0xC0 | (c >> 6));
      out[o++] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[o++] = (char)(0xE0 | (c >> 12));
      out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[o++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[o++] = (char)(0xF0 | (c >> 18));
      out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
      out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[o++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[o] = '\0';
  return out;
}

static const char* utf8_of(BSTR b, char* out, size_t cap) {
  return utf8_of_units(b, pSysStringLen(b), out, cap);
}

/* Whether b holds exactly text (a null BSTR holds ""). */
static int bstr_is(BSTR b, const char* text) {
  OLECHAR units[512];
  size_t n = utf16_of(text, units, 512);
  return n <= 512 && pSysStringLen(b) == n && (n == 0 || memcmp(b, units, n * 2) == 0);
}

static int same_guid(REFGUID a, REFGUID b) { return memcmp(a, b, sizeof(GUID)) == 0; }

/* ------------------------------------------------------------------------ */
/* Files. */

static char folder[4096];

static void path_in_folder(char* out, size_t cap, const char* name) {
  snprintf(out, cap, "%s/%s", folder, name);
}

static BSTR bstr_in_folder(const char* name) {
  char path[4200];
  path_in_folder(path, sizeof path, name);
  return bstr(path);
}

static void copy_file(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  REQUIRE(in != NULL, "cannot read %s", from);
  FILE* out = fopen(to, "wb");
  REQUIRE(out != NULL, "cannot write %s", to);
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
    REQUIRE(fwrite(buffer, 1, n, out) == n, "cannot write %s", to);
  }
  fclose(in);
  REQUIRE(fclose(out) == 0, "cannot write %s", to);
}

static void write_file(const char* name, const char* text) {
  char path[4200];
  path_in_folder(path, sizeof path, name);
  FILE* out = fopen(path, "wb");
  REQUIRE(out != NULL, "cannot write %s", path);
  fputs(text, out);
  REQUIRE(fclose(out) == 0, "cannot write %s", path);
}

/* 1 when the folder holds name and it starts with "PK" (a zip package), 0
 * when there is no such file, -1 when there is one with other content. */
static int package_in_folder(const char* name) {
  char path[4200];
  path_in_folder(path, sizeof path, name);
  FILE* in = fopen(path, "rb");
  if (in == NULL) return 0;
  char head[2] = {0, 0};
  size_t n = fread(head, 1, 2, in);
  fclose(in);
  return n == 2 && head[0] == 'P' && head[1] == 'K' ? 1 : -1;
}

static void remove_in_folder(const char* name) {
  char path[4200];
  path_in_folder(path, sizeof path, name);
  remove(path);
}

/* ------------------------------------------------------------------------ */
/* Objects. */

static _MergeWordXML* create_object(void) {
  IClassFactory* factory = NULL;
  HRESULT hr = pDllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory, (void**)&factory);
  REQUIRE(hr == S_OK && factory != NULL, "DllGetClassObject: 0x%08X", (unsigned)hr);
  _MergeWordXML* object = NULL;
  hr = factory->lpVtbl->CreateInstance(factory, NULL, &IID__MergeWordXML, (void**)&object);
  factory->lpVtbl->Release(factory);
  REQUIRE(hr == S_OK && object != NULL, "CreateInstance: 0x%08X", (unsigned)hr);
  return object;
}

static IDispatch* dispatch_of(_MergeWordXML* object) {
  IDispatch* dispatch = NULL;
  HRESULT hr = object->lpVtbl->QueryInterface(object, &IID_IDispatch, (void**)&dispatch);
  REQUIRE(hr == S_OK && dispatch != NULL, "QueryInterface(IDispatch): 0x%08X", (unsigned)hr);
  return dispatch;
}

static IConnectionPoint* event_point_of(_MergeWordXML* object) {
  IConnectionPointContainer* container = NULL;
  HRESULT hr =
      object->lpVtbl->QueryInterface(object, &IID_IConnectionPointContainer, (void**)&container);
  REQUIRE(hr == S_OK && container != NULL, "QueryInterface(IConnectionPointContainer): 0x%08X",
          (unsigned)hr);
  IConnectionPoint* point = NULL;
  hr = container->lpVtbl->FindConnectionPoint(container, &DIID___MergeWordXML, &point);
  container->lpVtbl->Release(container);
  REQUIRE(hr == S_OK && point != NULL, "FindConnectionPoint(__MergeWordXML): 0x%08X", (unsigned)hr);
  return point;
}

/* A put through the vtable of a Boolean or a string. */
static HRESULT put_bool(_MergeWordXML* o, HRESULT (*put)(_MergeWordXML*, VARIANT_BOOL*),
                        VARIANT_BOOL value) {
  return put(o, &value);
}

static HRESULT put_text(_MergeWordXML* o, const char* text) {
  BSTR b = bstr(text);
  HRESULT hr = o->lpVtbl->put_OutputFileName(o, &b);
  pSysFreeString(b);
  return hr;
}

static HRESULT run_merge(_MergeWordXML* o, const char* data, const char* model) {
  BSTR d = bstr_in_folder(data);
  BSTR m = bstr_in_folder(model);
  HRESULT hr = o->lpVtbl->ExecuteMergeXML(o, &d, &m);
  pSysFreeString(d);
  pSysFreeString(m);
  return hr;
}

static HRESULT invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT n, int put,
                      VARIANT* result, UINT* arg_err) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params = {args, put ? &named : NULL, n, put ? 1u : 0u};
  return d->lpVtbl->Invoke(d, id, &IID_NULL, 0, flags, &params, result, NULL, arg_err);
}

/* ------------------------------------------------------------------------ */
/* An event sink: an IDispatch that counts its references and the events it
 * gets, and checks each event's shape. */

typedef struct Sink {
  IDispatch dispatch;
  ULONG refs;
  int answers_events; /* 0: answers IUnknown only, so it cannot be advised */
  int events;
  int misshapen;         /* events not shaped as DISPID 1, a method, one VARIANT by reference */
  char text[1024];       /* the last event's text */
  _MergeWordXML* cancel; /* when set, the sink cancels the merge of this object */
  HRESULT cancel_hr;
} Sink;

static HRESULT sink_query_interface(IDispatch* This, REFIID riid, void** ppv) {
  Sink* sink = (Sink*)This;
  if (ppv == NULL) return E_POINTER;
  if (same_guid(riid, &IID_IUnknown) ||
      (sink->answers_events &&
       (same_guid(riid, &IID_IDispatch) || same_guid(riid, &DIID___MergeWordXML)))) {
    *ppv = This;
    sink->refs++;
    return S_OK;
  }
  *ppv = NULL;
  return E_NOINTERFACE;
}

static ULONG sink_add_ref(IDispatch* This) { return ++((Sink*)This)->refs; }

static ULONG sink_release(IDispatch* This) { return --((Sink*)This)->refs; }

static HRESULT sink_get_type_info_count(IDispatch* This, UINT* pctinfo) {
  (void)This;
  *pctinfo = 0;
  return S_OK;
}

static HRESULT sink_get_type_info(IDispatch* This, UINT i, LCID lcid, void** ppTInfo) {
  (void)This, (void)i, (void)lcid;
  *ppTInfo = NULL;
  return E_NOTIMPL;
}

static HRESULT sink_get_ids_of_names(IDispatch* This, REFIID riid, LPOLESTR* names, UINT n,
                                     LCID lcid, DISPID* ids) {
  (void)This, (void)riid, (void)names, (void)lcid;
  for (UINT i = 0; i < n; ++i) ids[i] = DISPID_UNKNOWN;
  return E_NOTIMPL;
}

static HRESULT sink_invoke(IDispatch* This, DISPID id, REFIID riid, LCID lcid, WORD flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
  Sink* sink = (Sink*)This;
  (void)lcid, (void)result, (void)excep, (void)arg_err;
  sink->events++;
  if (id != DISPID_MergeWordXML_ExecutionError || !same_guid(riid, &IID_NULL) ||
      flags != DISPATCH_METHOD || params == NULL || params->cArgs != 1 || params->cNamedArgs != 0 ||
      params->rgvarg[0].vt != (VT_VARIANT | VT_BYREF) || params->rgvarg[0].pvarVal == NULL ||
      params->rgvarg[0].pvarVal->vt != VT_BSTR) {
    sink->misshapen++;
    snprintf(sink->text, sizeof sink->text, "(dispid %d, flags %u, %u args, vt 0x%X)", (int)id,
             (unsigned)flags, params ? (unsigned)params->cArgs : 0u,
             params && params->cArgs ? (unsigned)params->rgvarg[0].vt : 0u);
    return S_OK;
  }
  utf8_of(params->rgvarg[0].pvarVal->bstrVal, sink->text, sizeof sink->text);
  if (sink->cancel) sink->cancel_hr = sink->cancel->lpVtbl->CancelMerge(sink->cancel);
  return S_OK;
}

static const IDispatchVtbl sink_vtbl = {
    sink_query_interface, sink_add_ref,          sink_release, sink_get_type_info_count,
    sink_get_type_info,   sink_get_ids_of_names, sink_invoke,
};

static void sink_init(Sink* sink, int answers_events) {
  memset(sink, 0, sizeof *sink);
  sink->dispatch.lpVtbl = &sink_vtbl;
  sink->refs = 1;
  sink->answers_events = answers_events;
}

/* ------------------------------------------------------------------------ */
/* 1. Strings and variants. */

static void test_strings(void) {
  static const OLECHAR text[] = {'h', 0xE9, 'l', 0xD83D, 0xDE00, 0};
  BSTR b = pSysAllocString(text);
  CHECK(b != NULL, "SysAllocString returned NULL");
  if (b) {
    CHECK_INT(pSysStringLen(b), 5);
    CHECK_INT(((const uint32_t*)b)[-1], 10); /* bytes, before the first unit */
    CHECK_INT(b[5], 0);
    CHECK(memcmp(b, text, sizeof text) == 0, "SysAllocString changed the units");
    pSysFreeString(b);
  }

  /* A length that stops short of the source, one that takes a zero unit in,
   * and no source at all. */
  static const OLECHAR with_zero[] = {'a', 0, 'b', 'c'};
  static const struct {
    const OLECHAR* source;
    UINT length;
  } cases[] = {{text, 2}, {with_zero, 4}, {NULL, 7}, {NULL, 0}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    b = pSysAllocStringLen(cases[i].source, cases[i].length);
    CHECK(b != NULL, "case %zu: SysAllocStringLen returned NULL", i);
    if (!b) continue;
    CHECK(pSysStringLen(b) == cases[i].length, "case %zu: SysStringLen %u, want %u", i,
          (unsigned)pSysStringLen(b), (unsigned)cases[i].length);
    CHECK(((const uint32_t*)b)[-1] == 2 * cases[i].length, "case %zu: byte length %u", i,
          (unsigned)((const uint32_t*)b)[-1]);
    CHECK(b[cases[i].length] == 0, "case %zu: no zero unit after the string", i);
    if (cases[i].source) {
      CHECK(memcmp(b, cases[i].source, cases[i].length * 2) == 0, "case %zu: units differ", i);
    }
    pSysFreeString(b);
  }
  CHECK_INT(pSysStringLen(NULL), 0);
  pSysFreeString(NULL);

  /* Lengths whose byte count does not fit the 32-bit prefix give no string. */
  static const UINT too_long[] = {0x80000000u, 0xFFFFFFFFu};
  for (size_t i = 0; i < sizeof too_long / sizeof too_long[0]; ++i) {
    b = pSysAllocStringLen(NULL, too_long[i]);
    CHECK(b == NULL, "SysAllocStringLen(NULL, 0x%X) gave a string of %u units",
          (unsigned)too_long[i], (unsigned)pSysStringLen(b));
    pSysFreeString(b);
  }
}

static void test_variants(void) {
  VARIANT v;
  memset(&v, 0xA5, sizeof v);
  pVariantInit(&v);
  CHECK_INT(v.vt, VT_EMPTY);

  /* VariantClear frees the BSTR it owns (the sanitizer build sees a leak
   * otherwise), leaves the one a reference points at, and releases an
   * interface. */
  v.vt = VT_BSTR;
  v.bstrVal = bstr("owned");
  CHECK_HR(pVariantClear(&v), S_OK);
  CHECK_INT(v.vt, VT_EMPTY);

  BSTR kept = bstr("kept");
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = &kept;
  CHECK_HR(pVariantClear(&v), S_OK);
  CHECK_INT(v.vt, VT_EMPTY);
  CHECK(bstr_is(kept, "kept"), "VariantClear touched the string behind a reference");
  pSysFreeString(kept);

  Sink sink;
  sink_init(&sink, 1);
  sink.dispatch.lpVtbl->AddRef(&sink.dispatch);
  v.vt = VT_DISPATCH;
  v.pdispVal = &sink.dispatch;
  CHECK_HR(pVariantClear(&v), S_OK);
  CHECK_INT(v.vt, VT_EMPTY);
  CHECK_INT(sink.refs, 1);
}

/* ------------------------------------------------------------------------ */
/* 2. The class object and the library's lifetime. */

static void test_class_object(void) {
  CHECK_HR(pDllCanUnloadNow(), S_OK);

  /* No class but MergeWordXML; the factory answers IUnknown and IClassFactory
   * only. Out pointers are cleared on failure. */
  void* p = (void*)&p;
  CHECK_HR(pDllGetClassObject(&IID__MergeWordXML, &IID_IClassFactory, &p),
           CLASS_E_CLASSNOTAVAILABLE);
  CHECK(p == NULL, "out pointer %p after CLASS_E_CLASSNOTAVAILABLE", p);
  p = (void*)&p;
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IDispatch, &p), E_NOINTERFACE);
  CHECK(p == NULL, "out pointer %p after E_NOINTERFACE", p);
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory, NULL), E_POINTER);
  IUnknown* unknown = NULL;
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IUnknown, (void**)&unknown), S_OK);
  if (unknown) unknown->lpVtbl->Release(unknown);
  CHECK_HR(pDllCanUnloadNow(), S_OK);

  IClassFactory* factory = NULL;
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory, (void**)&factory), S_OK);
  REQUIRE(factory != NULL, "no class factory");
  CHECK_HR(pDllCanUnloadNow(), S_FALSE); /* the factory alone */

  p = (void*)&p;
  CHECK_HR(factory->lpVtbl->CreateInstance(factory, (IUnknown*)factory, &IID_IUnknown, &p),
           CLASS_E_NOAGGREGATION);
  CHECK(p == NULL, "out pointer %p after CLASS_E_NOAGGREGATION", p);
  p = (void*)&p;
  CHECK_HR(factory->lpVtbl->CreateInstance(factory, NULL, &IID_IClassFactory, &p), E_NOINTERFACE);
  CHECK(p == NULL, "out pointer %p after E_NOINTERFACE", p);
  _MergeWordXML* object = NULL;
  CHECK_HR(factory->lpVtbl->CreateInstance(factory, NULL, &IID__MergeWordXML, (void**)&object),
           S_OK);
  REQUIRE(object != NULL, "no object");
  factory->lpVtbl->Release(factory);
  CHECK_HR(pDllCanUnloadNow(), S_FALSE); /* the object alone */

  factory = NULL;
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory, (void**)&factory), S_OK);
  REQUIRE(factory != NULL, "no class factory");
  CHECK_HR(factory->lpVtbl->LockServer(factory, 1), S_OK);
  factory->lpVtbl->Release(factory);
  CHECK_INT(object->lpVtbl->Release(object), 0);
  CHECK_HR(pDllCanUnloadNow(), S_FALSE); /* the lock alone */

  factory = NULL;
  CHECK_HR(pDllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory, (void**)&factory), S_OK);
  REQUIRE(factory != NULL, "no class factory");
  CHECK_HR(factory->lpVtbl->LockServer(factory, 0), S_OK);
  factory->lpVtbl->Release(factory);
  CHECK_HR(pDllCanUnloadNow(), S_OK);
}

/* ------------------------------------------------------------------------ */
/* 3. Interfaces and references. */

static void test_interfaces(void) {
  _MergeWordXML* object = create_object();

  /* Reference counts: each AddRef and Release returns the new count. */
  ULONG up = object->lpVtbl->AddRef(object);
  CHECK_INT(object->lpVtbl->AddRef(object), up + 1);
  CHECK_INT(object->lpVtbl->Release(object), up);
  CHECK_INT(object->lpVtbl->Release(object), up - 1);

  static const struct {
    const char* name;
    const IID* iid;
    HRESULT hr;
  } cases[] = {
      {"IUnknown", &IID_IUnknown, S_OK},
      {"IDispatch", &IID_IDispatch, S_OK},
      {"_MergeWordXML", &IID__MergeWordXML, S_OK},
      {"IConnectionPointContainer", &IID_IConnectionPointContainer, S_OK},
      /* The object raises __MergeWordXML; it does not implement it. */
      {"__MergeWordXML", &DIID___MergeWordXML, E_NOINTERFACE},
      {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
      {"IConnectionPoint", &IID_IConnectionPoint, E_NOINTERFACE},
      {"IID_NULL", &IID_NULL, E_NOINTERFACE},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    void* p = (void*)&p;
    HRESULT hr = object->lpVtbl->QueryInterface(object, cases[i].iid, &p);
    CHECK(hr == cases[i].hr, "QueryInterface(%s): 0x%08X, want 0x%08X", cases[i].name, (unsigned)hr,
          (unsigned)cases[i].hr);
    if (cases[i].hr == S_OK) {
      CHECK(p != NULL && p != (void*)&p, "QueryInterface(%s) gave %p", cases[i].name, p);
      if (hr == S_OK && p) ((IUnknown*)p)->lpVtbl->Release((IUnknown*)p);
    } else {
      CHECK(p == NULL, "QueryInterface(%s) left %p in the out pointer", cases[i].name, p);
      if (hr == S_OK && p && p != (void*)&p) ((IUnknown*)p)->lpVtbl->Release((IUnknown*)p);
    }
  }
  CHECK_HR(object->lpVtbl->QueryInterface(object, &IID_IUnknown, NULL), E_POINTER);

  /* One identity: IUnknown through the object and through its container, and
   * the container its connection point names. */
  IUnknown* direct = NULL;
  IUnknown* through = NULL;
  IConnectionPointContainer* container = NULL;
  IConnectionPointContainer* named = NULL;
  CHECK_HR(object->lpVtbl->QueryInterface(object, &IID_IUnknown, (void**)&direct), S_OK);
  CHECK_HR(
      object->lpVtbl->QueryInterface(object, &IID_IConnectionPointContainer, (void**)&container),
      S_OK);
  REQUIRE(direct && container, "no IUnknown or container");
  CHECK_HR(container->lpVtbl->QueryInterface(container, &IID_IUnknown, (void**)&through), S_OK);
  CHECK(through == direct, "IUnknown %p through the container, %p through the object",
        (void*)through, (void*)direct);

  IConnectionPoint* point = NULL;
  CHECK_HR(container->lpVtbl->FindConnectionPoint(container, &DIID___MergeWordXML, &point), S_OK);
  if (point) {
    IID iid;
    memset(&iid, 0, sizeof iid);
    CHECK_HR(point->lpVtbl->GetConnectionInterface(point, &iid), S_OK);
    CHECK(same_guid(&iid, &DIID___MergeWordXML), "the connection point is for %08X",
          (unsigned)iid.Data1);
    CHECK_HR(point->lpVtbl->GetConnectionPointContainer(point, &named), S_OK);
    CHECK(named == container, "the point's container %p, the object's %p", (void*)named,
          (void*)container);
    if (named) named->lpVtbl->Release(named);
    point->lpVtbl->Release(point);
  }
  point = (IConnectionPoint*)&point;
  CHECK_HR(container->lpVtbl->FindConnectionPoint(container, &IID_IDispatch, &point),
           CONNECT_E_NOCONNECTION);
  CHECK(point == NULL, "out pointer %p after CONNECT_E_NOCONNECTION", (void*)point);

  if (through) through->lpVtbl->Release(through);
  container->lpVtbl->Release(container);
  direct->lpVtbl->Release(direct);
  CHECK_INT(object->lpVtbl->Release(object), 0);
}

/* ------------------------------------------------------------------------ */
/* 4. Members through the vtable. */

static void test_members_by_vtable(void) {
  _MergeWordXML* o = create_object();
  const _MergeWordXMLVtbl* v = o->lpVtbl;
  VARIANT_BOOL flag = 7;
  BSTR name = (BSTR)&flag;

  /* A new object: not saving, no output name, empty fields left empty. */
  CHECK_HR(v->get_saveAuto(o, &flag), S_OK);
  CHECK_INT(flag, VARIANT_FALSE);
  flag = 7;
  CHECK_HR(v->get_displayEmptyFields(o, &flag), S_OK);
  CHECK_INT(flag, VARIANT_FALSE);
  CHECK_HR(v->get_OutputFileName(o, &name), S_OK);
  CHECK(name != (BSTR)&flag && pSysStringLen(name) == 0, "a new object's OutputFileName");
  if (name != (BSTR)&flag) pSysFreeString(name);

  CHECK_HR(put_bool(o, v->put_saveAuto, VARIANT_TRUE), S_OK);
  CHECK_HR(v->get_saveAuto(o, &flag), S_OK);
  CHECK_INT(flag, VARIANT_TRUE);
  CHECK_HR(put_bool(o, v->put_displayEmptyFields, VARIANT_TRUE), S_OK);
  CHECK_HR(v->get_displayEmptyFields(o, &flag), S_OK);
  CHECK_INT(flag, VARIANT_TRUE);
  CHECK_HR(put_bool(o, v->put_saveAuto, VARIANT_FALSE), S_OK);
  CHECK_HR(v->get_saveAuto(o, &flag), S_OK);
  CHECK_INT(flag, VARIANT_FALSE);

  /* Names round trip unit for unit, a pair of surrogates included; a lone
   * surrogate names no file and leaves the name as it was; a null BSTR is "". */
  static const char* const names[] = {"Invoice", "Facture-\u00e9t\u00e9 \U0001F600 \u20AC", ""};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    CHECK_HR(put_text(o, names[i]), S_OK);
    name = NULL;
    CHECK_HR(v->get_OutputFileName(o, &name), S_OK);
    char got[256];
    CHECK(bstr_is(name, names[i]), "OutputFileName \"%s\", want \"%s\"",
          utf8_of(name, got, sizeof got), names[i]);
    pSysFreeString(name);
  }
  CHECK_HR(put_text(o, "Before"), S_OK);
  static const OLECHAR lone_high[] = {'a', 0xD83D, 'b', 0};
  static const OLECHAR lone_low[] = {0xDE00, 0};
  static const OLECHAR swapped[] = {0xDE00, 0xD83D, 0};
  static const OLECHAR ends_high[] = {'x', 0xD83D, 0};
  const OLECHAR* const lone[] = {lone_high, lone_low, swapped, ends_high};
  for (size_t i = 0; i < sizeof lone / sizeof lone[0]; ++i) {
    BSTR b = pSysAllocString(lone[i]);
    CHECK_HR(v->put_OutputFileName(o, &b), E_INVALIDARG);
    pSysFreeString(b);
    name = NULL;
    CHECK_HR(v->get_OutputFileName(o, &name), S_OK);
    CHECK(bstr_is(name, "Before"), "case %zu: a refused name changed OutputFileName", i);
    pSysFreeString(name);
  }
  BSTR none = NULL;
  CHECK_HR(v->put_OutputFileName(o, &none), S_OK);
  name = NULL;
  CHECK_HR(v->get_OutputFileName(o, &name), S_OK);
  CHECK_INT(pSysStringLen(name), 0);
  pSysFreeString(name);

  /* No out pointer, no value pointer. */
  CHECK_HR(v->get_saveAuto(o, NULL), E_POINTER);
  CHECK_HR(v->get_OutputFileName(o, NULL), E_POINTER);
  CHECK_HR(v->get_displayEmptyFields(o, NULL), E_POINTER);
  CHECK_HR(v->put_saveAuto(o, NULL), E_POINTER);
  CHECK_HR(v->put_OutputFileName(o, NULL), E_POINTER);
  CHECK_HR(v->put_displayEmptyFields(o, NULL), E_POINTER);

  CHECK_INT(v->Release(o), 0);
}

/* ------------------------------------------------------------------------ */
/* 5. Members by name. */

static void test_names(void) {
  _MergeWordXML* o = create_object();
  IDispatch* d = dispatch_of(o);

  static const struct {
    const char* name;
    HRESULT hr;
    DISPID id;
  } cases[] = {
      {"ExecuteMergeXML", S_OK, DISPID_MergeWordXML_ExecuteMergeXML},
      {"executemergexml", S_OK, DISPID_MergeWordXML_ExecuteMergeXML},
      {"CancelMerge", S_OK, DISPID_MergeWordXML_CancelMerge},
      {"saveAuto", S_OK, DISPID_MergeWordXML_saveAuto},
      {"SAVEAUTO", S_OK, DISPID_MergeWordXML_saveAuto},
      {"OUTPUTFILENAME", S_OK, DISPID_MergeWordXML_OutputFileName},
      {"displayEmptyFields", S_OK, DISPID_MergeWordXML_displayEmptyFields},
      /* The event belongs to __MergeWordXML, not to the object's interface. */
      {"ExecutionError", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {"Merge", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {"saveAutoX", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    BSTR name = bstr(cases[i].name);
    DISPID id = 12345;
    HRESULT hr = d->lpVtbl->GetIDsOfNames(d, &IID_NULL, &name, 1, 0, &id);
    CHECK(hr == cases[i].hr && id == cases[i].id,
          "GetIDsOfNames(\"%s\"): 0x%08X, id 0x%08X; want 0x%08X, id 0x%08X", cases[i].name,
          (unsigned)hr, (unsigned)id, (unsigned)cases[i].hr, (unsigned)cases[i].id);
    pSysFreeString(name);
  }

  d->lpVtbl->Release(d);
  CHECK_INT(o->lpVtbl->Release(o), 0);
}

/* One argument of an Invoke case: a VT_* (VT_BYREF allowed) with its value;
 * VT_BYREF | VT_VARIANT holds a VT_BSTR when text is set, else a VT_BOOL. */
typedef struct {
  VARTYPE vt;
  int32_t num;
  const char* text;
} ArgCase;

typedef struct {
  VARIANT inner;
  BSTR text;
  VARIANT_BOOL flag;
  int32_t num;
} ArgStore;

static void build_arg(const ArgCase* arg, VARIANT* v, ArgStore* store) {
  memset(store, 0, sizeof *store);
  pVariantInit(v);
  v->vt = arg->vt;
  if (arg->text) store->text = bstr(arg->text);
  store->flag = arg->num ? VARIANT_TRUE : VARIANT_FALSE;
  store->num = arg->num;
  switch (arg->vt) {
    case VT_NULL:
      break;
    case VT_BSTR:
      v->bstrVal = store->text;
      break;
    case VT_I4:
      v->lVal = arg->num;
      break;
    case VT_I2:
      v->iVal = (int16_t)arg->num;
      break;
    case VT_BOOL:
      v->boolVal = store->flag;
      break;
    case VT_BSTR | VT_BYREF:
      v->pbstrVal = &store->text;
      break;
    case VT_BOOL | VT_BYREF:
      v->pboolVal = &store->flag;
      break;
    case VT_I4 | VT_BYREF:
      v->plVal = &store->num;
      break;
    case VT_VARIANT | VT_BYREF:
      v->pvarVal = &store->inner;
      if (arg->text) {
        store->inner.vt = VT_BSTR;
        store->inner.bstrVal = bstr(arg->text);
      } else {
        store->inner.vt = VT_BOOL;
        store->inner.boolVal = store->flag;
      }
      break;
    default:
      REQUIRE(0, "no case builds a vt of 0x%X", (unsigned)arg->vt);
  }
}

static void free_arg(ArgStore* store) {
  pSysFreeString(store->text);
  CHECK_HR(pVariantClear(&store->inner), S_OK);
}

enum Prop { NONE, SAVE_AUTO, OUTPUT_NAME, DISPLAY_EMPTY };

static void test_invoke(void) {
  _MergeWordXML* o = create_object();
  IDispatch* d = dispatch_of(o);
  const DISPID kSave = DISPID_MergeWordXML_saveAuto;
  const DISPID kName = DISPID_MergeWordXML_OutputFileName;
  const DISPID kEmpty = DISPID_MergeWordXML_displayEmptyFields;
  const DISPID kRun = DISPID_MergeWordXML_ExecuteMergeXML;
  const DISPID kCancel = DISPID_MergeWordXML_CancelMerge;
  const WORD kGet = DISPATCH_PROPERTYGET;
  const WORD kPut = DISPATCH_PROPERTYPUT;
  const WORD kCall = DISPATCH_METHOD;

  /* The cases run in order on one object. A case's result is checked when it
   * names a vt; afterwards the property it names must hold num (Booleans) or
   * text. Arguments are listed last first, as rgvarg holds them. */
  typedef struct {
    VARTYPE vt;
    int num;
    const char* text;
  } Result;
  typedef struct {
    enum Prop prop;
    int num;
    const char* text;
  } After;
  const Result kNoResult = {VT_EMPTY, 0, NULL};
  const After kSame = {NONE, 0, NULL};
  const struct {
    const char* what;
    DISPID id;
    WORD flags;
    UINT n;
    ArgCase args[2];
    HRESULT hr;
    UINT arg_err; /* checked for DISP_E_TYPEMISMATCH */
    Result result;
    After after;
  } cases[] = {
      /* clang-format off */
      /* Gets, as a property and as VB asks (method or property). */
      {"get saveAuto", kSave, kGet, 0, {{0}}, S_OK, 0, {VT_BOOL, VARIANT_FALSE, NULL}, kSame},
      {"get OutputFileName", kName, kCall | kGet, 0, {{0}}, S_OK, 0, {VT_BSTR, 0, ""}, kSame},
      {"get displayEmptyFields", kEmpty, kGet, 0, {{0}}, S_OK, 0,
       {VT_BOOL, VARIANT_FALSE, NULL}, kSame},
      /* Puts by value, by reference, and coerced to the property's type. */
      {"put saveAuto VT_I4 1", kSave, kPut, 1, {{VT_I4, 1, NULL}}, S_OK, 0, kNoResult,
       {SAVE_AUTO, VARIANT_TRUE, NULL}},
      {"put saveAuto VT_BYREF|VT_BOOL false", kSave, kPut, 1, {{VT_BOOL | VT_BYREF, 0, NULL}},
       S_OK, 0, kNoResult, {SAVE_AUTO, VARIANT_FALSE, NULL}},
      {"put saveAuto VT_BOOL true", kSave, kPut, 1, {{VT_BOOL, 1, NULL}}, S_OK, 0, kNoResult,
       {SAVE_AUTO, VARIANT_TRUE, NULL}},
      {"put displayEmptyFields VT_BYREF|VT_VARIANT true", kEmpty, kPut, 1,
       {{VT_VARIANT | VT_BYREF, 1, NULL}}, S_OK, 0, kNoResult, {DISPLAY_EMPTY, VARIANT_TRUE, NULL}},
      {"put displayEmptyFields VT_I2 0", kEmpty, kPut, 1, {{VT_I2, 0, NULL}}, S_OK, 0, kNoResult,
       {DISPLAY_EMPTY, VARIANT_FALSE, NULL}},
      {"put OutputFileName VT_BSTR", kName, kPut, 1, {{VT_BSTR, 0, "Rapport"}}, S_OK, 0,
       kNoResult, {OUTPUT_NAME, 0, "Rapport"}},
      {"put OutputFileName VT_BYREF|VT_BSTR", kName, kPut, 1,
       {{VT_BSTR | VT_BYREF, 0, "Lettre-\u00e9\U0001F600"}}, S_OK, 0, kNoResult,
       {OUTPUT_NAME, 0, "Lettre-\u00e9\U0001F600"}},
      {"get OutputFileName after a put", kName, kGet, 0, {{0}}, S_OK, 0,
       {VT_BSTR, 0, "Lettre-\u00e9\U0001F600"}, kSame},
      {"put OutputFileName VT_BYREF|VT_VARIANT", kName, kPut, 1,
       {{VT_VARIANT | VT_BYREF, 0, "Brief"}}, S_OK, 0, kNoResult, {OUTPUT_NAME, 0, "Brief"}},
      {"put OutputFileName VT_I4 42", kName, kPut, 1, {{VT_I4, 42, NULL}}, S_OK, 0, kNoResult,
       {OUTPUT_NAME, 0, "42"}},
      /* Refusals leave the object as it was. */
      {"put saveAuto with text that is no Boolean", kSave, kPut, 1, {{VT_BSTR, 0, "maybe"}},
       DISP_E_TYPEMISMATCH, 0, kNoResult, {SAVE_AUTO, VARIANT_TRUE, NULL}},
      {"ExecuteMergeXML with Null as the data path", kRun, kCall, 2,
       {{VT_BSTR, 0, "model.dotx"}, {VT_NULL, 0, NULL}}, DISP_E_TYPEMISMATCH, 1, kNoResult,
       kSame},
      {"unknown DISPID", 0x12345, kCall, 0, {{0}}, DISP_E_MEMBERNOTFOUND, 0, kNoResult, kSame},
      {"put on a method", kRun, kPut, 1, {{VT_BSTR, 0, "x"}}, DISP_E_MEMBERNOTFOUND, 0,
       kNoResult, kSame},
      {"get saveAuto with an argument", kSave, kGet, 1, {{VT_I4, 1, NULL}},
       DISP_E_BADPARAMCOUNT, 0, kNoResult, kSame},
      {"ExecuteMergeXML with one argument", kRun, kCall, 1, {{VT_BSTR, 0, "data.xml"}},
       DISP_E_BADPARAMCOUNT, 0, kNoResult, kSame},
      {"CancelMerge with an argument", kCancel, kCall, 1, {{VT_I4, 0, NULL}},
       DISP_E_BADPARAMCOUNT, 0, kNoResult, kSame},
      /* clang-format on */
  };

  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    VARIANT args[2];
    ArgStore stores[2];
    for (UINT a = 0; a < cases[i].n; ++a) build_arg(&cases[i].args[a], &args[a], &stores[a]);
    VARIANT result;
    pVariantInit(&result);
    UINT arg_err = 99;
    HRESULT hr = invoke(d, cases[i].id, cases[i].flags, args, cases[i].n, cases[i].flags == kPut,
                        &result, &arg_err);
    CHECK(hr == cases[i].hr, "%s: Invoke 0x%08X, want 0x%08X", cases[i].what, (unsigned)hr,
          (unsigned)cases[i].hr);
    if (cases[i].hr == DISP_E_TYPEMISMATCH) {
      CHECK(arg_err == cases[i].arg_err, "%s: *puArgErr %u, want %u", cases[i].what, arg_err,
            cases[i].arg_err);
    }
    CHECK(result.vt == cases[i].result.vt, "%s: result vt 0x%X, want 0x%X", cases[i].what,
          (unsigned)result.vt, (unsigned)cases[i].result.vt);
    if (result.vt == VT_BOOL && cases[i].result.vt == VT_BOOL) {
      CHECK(result.boolVal == cases[i].result.num, "%s: result %d", cases[i].what, result.boolVal);
    }
    if (result.vt == VT_BSTR && cases[i].result.vt == VT_BSTR) {
      char got[256];
      CHECK(bstr_is(result.bstrVal, cases[i].result.text), "%s: result \"%s\", want \"%s\"",
            cases[i].what, utf8_of(result.bstrVal, got, sizeof got), cases[i].result.text);
    }
    CHECK_HR(pVariantClear(&result), S_OK);
    for (UINT a = 0; a < cases[i].n; ++a) free_arg(&stores[a]);

    VARIANT_BOOL flag = 7;
    BSTR name = NULL;
    char got[256];
    switch (cases[i].after.prop) {
      case NONE:
        break;
      case SAVE_AUTO:
        CHECK_HR(o->lpVtbl->get_saveAuto(o, &flag), S_OK);
        CHECK(flag == cases[i].after.num, "%s: saveAuto is %d afterwards", cases[i].what, flag);
        break;
      case DISPLAY_EMPTY:
        CHECK_HR(o->lpVtbl->get_displayEmptyFields(o, &flag), S_OK);
        CHECK(flag == cases[i].after.num, "%s: displayEmptyFields is %d afterwards", cases[i].what,
              flag);
        break;
      case OUTPUT_NAME:
        CHECK_HR(o->lpVtbl->get_OutputFileName(o, &name), S_OK);
        CHECK(bstr_is(name, cases[i].after.text), "%s: OutputFileName is \"%s\" afterwards",
              cases[i].what, utf8_of(name, got, sizeof got));
        pSysFreeString(name);
        break;
    }
  }

  /* Invoke takes no interface but IID_NULL. */
  VARIANT result;
  pVariantInit(&result);
  DISPPARAMS none = {NULL, NULL, 0, 0};
  CHECK_HR(d->lpVtbl->Invoke(d, kSave, &IID_IDispatch, 0, kGet, &none, &result, NULL, NULL),
           DISP_E_UNKNOWNINTERFACE);
  CHECK_HR(pVariantClear(&result), S_OK);

  d->lpVtbl->Release(d);
  CHECK_INT(o->lpVtbl->Release(o), 0);
}

/* ------------------------------------------------------------------------ */
/* 6. The merge, by vtable and by name. */

static void check_outputs(const char* base, int count) {
  for (int k = 1; k <= count + 1; ++k) {
    char name[256];
    snprintf(name, sizeof name, "%s%d.doc", base, k);
    int found = package_in_folder(name);
    CHECK(found == (k <= count ? 1 : 0), "%s: %s", name,
          found == 1   ? "a package"
          : found == 0 ? "missing"
                       : "not a package");
  }
}

static void test_merge_by_vtable(void) {
  _MergeWordXML* o = create_object();
  IConnectionPoint* point = event_point_of(o);
  Sink sink;
  sink_init(&sink, 1);
  DWORD cookie = 0;
  CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&sink.dispatch, &cookie), S_OK);

  CHECK_HR(put_bool(o, o->lpVtbl->put_saveAuto, VARIANT_TRUE), S_OK);
  CHECK_HR(put_text(o, "Invoice"), S_OK);
  CHECK_HR(run_merge(o, "invoices.xml", "invoice.dotx"), S_OK);
  check_outputs("Invoice", 3);
  CHECK(sink.events == 0, "a merge without errors raised %d events, the last: %s", sink.events,
        sink.text);

  CHECK_HR(point->lpVtbl->Unadvise(point, cookie), S_OK);
  point->lpVtbl->Release(point);
  CHECK_INT(o->lpVtbl->Release(o), 0);
  CHECK_INT(sink.refs, 1);
}

static void test_merge_by_invoke(void) {
  _MergeWordXML* o = create_object();
  IDispatch* d = dispatch_of(o);
  static const char kName[] = "Facture-\u00e9\U0001F600-";

  ArgStore store;
  VARIANT arg;
  const ArgCase save = {VT_BOOL, 1, NULL};
  build_arg(&save, &arg, &store);
  CHECK_HR(invoke(d, DISPID_MergeWordXML_saveAuto, DISPATCH_PROPERTYPUT, &arg, 1, 1, NULL, NULL),
           S_OK);
  free_arg(&store);
  const ArgCase name = {VT_BSTR, 0, kName};
  build_arg(&name, &arg, &store);
  CHECK_HR(
      invoke(d, DISPID_MergeWordXML_OutputFileName, DISPATCH_PROPERTYPUT, &arg, 1, 1, NULL, NULL),
      S_OK);
  free_arg(&store);

  /* The template by reference through a VARIANT, the data as a BSTR by
   * reference. */
  char data[4200], model[4200];
  path_in_folder(data, sizeof data, "invoices.xml");
  path_in_folder(model, sizeof model, "invoice.dotx");
  const ArgCase cases[2] = {{VT_VARIANT | VT_BYREF, 0, model}, {VT_BSTR | VT_BYREF, 0, data}};
  VARIANT args[2];
  ArgStore stores[2];
  for (int a = 0; a < 2; ++a) build_arg(&cases[a], &args[a], &stores[a]);
  VARIANT result;
  pVariantInit(&result);
  UINT arg_err = 0;
  CHECK_HR(invoke(d, DISPID_MergeWordXML_ExecuteMergeXML, DISPATCH_METHOD, args, 2, 0, &result,
                  &arg_err),
           S_OK);
  CHECK_INT(result.vt, VT_EMPTY);
  CHECK_HR(pVariantClear(&result), S_OK);
  for (int a = 0; a < 2; ++a) free_arg(&stores[a]);
  check_outputs(kName, 3);

  d->lpVtbl->Release(d);
  CHECK_INT(o->lpVtbl->Release(o), 0);
}

/* ------------------------------------------------------------------------ */
/* 7. Events. */

static void test_events(void) {
  /* A failed run raises ExecutionError once, with the trapped error's text,
   * which names the file by its path (the folder's name is not ASCII). */
  static const struct {
    const char* data;
    const char* model;
    const char* prefix;
  } runs[] = {
      {"missing.xml", "invoice.dotx", "Error in ExecuteMergeXML;91;"},
      {"bad.xml", "invoice.dotx", "Error in ExecuteMergeXML;91;"},
      {"invoices.xml", "missing.dotx", "Error in ExecuteMergeXML;53;"},
  };
  for (size_t i = 0; i < sizeof runs / sizeof runs[0]; ++i) {
    _MergeWordXML* o = create_object();
    IConnectionPoint* point = event_point_of(o);
    Sink sink;
    sink_init(&sink, 1);
    DWORD cookie = 0;
    CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&sink.dispatch, &cookie), S_OK);
    CHECK(cookie != 0, "Advise gave cookie 0");
    CHECK_HR(put_bool(o, o->lpVtbl->put_saveAuto, VARIANT_TRUE), S_OK);
    CHECK_HR(run_merge(o, runs[i].data, runs[i].model), S_OK);
    CHECK(sink.events == 1 && sink.misshapen == 0 &&
              strncmp(sink.text, runs[i].prefix, strlen(runs[i].prefix)) == 0 &&
              strstr(sink.text, folder) != NULL,
          "merge %s into %s: %d events (%d misshapen), the last \"%s\"; want one, \"%s...%s...\"",
          runs[i].data, runs[i].model, sink.events, sink.misshapen, sink.text, runs[i].prefix,
          folder);
    CHECK_HR(point->lpVtbl->Unadvise(point, cookie), S_OK);
    CHECK_INT(sink.refs, 1);
    CHECK_HR(point->lpVtbl->Unadvise(point, cookie), CONNECT_E_NOCONNECTION);
    point->lpVtbl->Release(point);
    CHECK_INT(o->lpVtbl->Release(o), 0);
  }

  /* Two sinks on one object, then one of them gone; a sink that is no
   * __MergeWordXML cannot connect; unknown cookies are refused. */
  {
    _MergeWordXML* o = create_object();
    IConnectionPoint* point = event_point_of(o);
    Sink first, second, plain;
    sink_init(&first, 1);
    sink_init(&second, 1);
    sink_init(&plain, 0);
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 77;
    CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&first.dispatch, &cookie1), S_OK);
    CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&second.dispatch, &cookie2), S_OK);
    CHECK(cookie1 != 0 && cookie2 != 0 && cookie1 != cookie2, "cookies %u and %u",
          (unsigned)cookie1, (unsigned)cookie2);
    CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&plain.dispatch, &cookie3),
             CONNECT_E_CANNOTCONNECT);
    CHECK_INT(cookie3, 0);
    CHECK_INT(plain.refs, 1);
    CHECK_HR(point->lpVtbl->Advise(point, NULL, &cookie3), E_POINTER);
    CHECK_HR(point->lpVtbl->Unadvise(point, cookie1 + cookie2 + 1000), CONNECT_E_NOCONNECTION);
    CHECK_HR(point->lpVtbl->Unadvise(point, 0), CONNECT_E_NOCONNECTION);

    /* The connections, listed in Advise order; each one listed is a reference
     * the caller releases, and the list lets go of the rest. */
    const ULONG refs1 = first.refs, refs2 = second.refs;
    IEnumConnections* list = NULL;
    CHECK_HR(point->lpVtbl->EnumConnections(point, &list), S_OK);
    if (list) {
      CONNECTDATA data[3];
      memset(data, 0, sizeof data);
      ULONG fetched = 0;
      CHECK_HR(list->lpVtbl->Next(list, 3, data, &fetched), S_FALSE);
      CHECK(fetched == 2 && data[0].dwCookie == cookie1 && data[1].dwCookie == cookie2 &&
                data[0].pUnk == (IUnknown*)&first.dispatch &&
                data[1].pUnk == (IUnknown*)&second.dispatch,
            "%u connections: {%u, %p}, {%u, %p}", (unsigned)fetched, (unsigned)data[0].dwCookie,
            (void*)data[0].pUnk, (unsigned)data[1].dwCookie, (void*)data[1].pUnk);
      for (ULONG k = 0; k < fetched && k < 3; ++k) data[k].pUnk->lpVtbl->Release(data[k].pUnk);
      list->lpVtbl->Release(list);
    }
    CHECK(first.refs == refs1 && second.refs == refs2,
          "the sinks hold %u and %u references after the list, %u and %u before",
          (unsigned)first.refs, (unsigned)second.refs, (unsigned)refs1, (unsigned)refs2);

    CHECK_HR(put_bool(o, o->lpVtbl->put_saveAuto, VARIANT_TRUE), S_OK);
    CHECK_HR(run_merge(o, "missing.xml", "invoice.dotx"), S_OK);
    CHECK(first.events == 1 && second.events == 1, "events %d and %d, want 1 and 1", first.events,
          second.events);
    CHECK_HR(point->lpVtbl->Unadvise(point, cookie1), S_OK);
    CHECK_INT(first.refs, 1);
    CHECK_HR(run_merge(o, "bad.xml", "invoice.dotx"), S_OK);
    CHECK(first.events == 1 && second.events == 2, "after Unadvise: events %d and %d, want 1, 2",
          first.events, second.events);

    /* The object lets go of a sink still advised when it goes away. */
    point->lpVtbl->Release(point);
    CHECK_INT(o->lpVtbl->Release(o), 0);
    CHECK_INT(second.refs, 1);
  }

  /* A sink that cancels the merge from inside the event: the cancel holds for
   * the object's later runs, which raise nothing; an object nobody cancelled
   * reports each failed run. */
  for (int cancels = 0; cancels <= 1; ++cancels) {
    _MergeWordXML* o = create_object();
    IConnectionPoint* point = event_point_of(o);
    Sink sink;
    sink_init(&sink, 1);
    if (cancels) sink.cancel = o;
    sink.cancel_hr = 12345;
    DWORD cookie = 0;
    CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&sink.dispatch, &cookie), S_OK);
    CHECK_HR(put_bool(o, o->lpVtbl->put_saveAuto, VARIANT_TRUE), S_OK);
    CHECK_HR(run_merge(o, "missing.xml", "invoice.dotx"), S_OK);
    CHECK_INT(sink.events, 1);
    if (cancels) CHECK_HR(sink.cancel_hr, S_OK);
    CHECK_HR(run_merge(o, "bad.xml", "invoice.dotx"), S_OK);
    CHECK_HR(run_merge(o, "invoices.xml", "missing.dotx"), S_OK);
    CHECK(sink.events == (cancels ? 1 : 3), "%s: %d events, want %d",
          cancels ? "cancelled in the first event" : "never cancelled", sink.events,
          cancels ? 1 : 3);
    CHECK_HR(point->lpVtbl->Unadvise(point, cookie), S_OK);
    point->lpVtbl->Release(point);
    CHECK_INT(o->lpVtbl->Release(o), 0);
    CHECK_INT(sink.refs, 1);
  }
}

/* ------------------------------------------------------------------------ */
/* 8. Calls from a thread the object does not belong to. */

typedef struct {
  _MergeWordXML* o;
  IDispatch* d;
  HRESULT get_hr, put_hr, name_hr, qi_hr, ids_hr, invoke_get_hr, invoke_put_hr, run_hr, cancel_hr;
  BSTR name;
  void* qi_out;
  VARIANT result;
  ULONG up, down;
} ThreadCalls;

static void* call_from_thread(void* arg) {
  ThreadCalls* c = arg;
  VARIANT_BOOL flag = VARIANT_FALSE;
  c->get_hr = c->o->lpVtbl->get_saveAuto(c->o, &flag);
  c->put_hr = c->o->lpVtbl->put_saveAuto(c->o, &flag);
  c->name = (BSTR)&c->name;
  c->name_hr = c->o->lpVtbl->get_OutputFileName(c->o, &c->name);
  c->qi_out = &c->qi_out;
  c->qi_hr = c->o->lpVtbl->QueryInterface(c->o, &IID_IDispatch, &c->qi_out);
  BSTR member = bstr("saveAuto");
  DISPID id = 0;
  c->ids_hr = c->d->lpVtbl->GetIDsOfNames(c->d, &IID_NULL, &member, 1, 0, &id);
  pSysFreeString(member);
  c->invoke_get_hr = invoke(c->d, DISPID_MergeWordXML_saveAuto, DISPATCH_PROPERTYGET, NULL, 0, 0,
                            &c->result, NULL);
  VARIANT off;
  off.vt = VT_BOOL;
  off.boolVal = VARIANT_FALSE;
  c->invoke_put_hr =
      invoke(c->d, DISPID_MergeWordXML_saveAuto, DISPATCH_PROPERTYPUT, &off, 1, 1, NULL, NULL);
  c->run_hr = run_merge(c->o, "invoices.xml", "invoice.dotx");
  c->cancel_hr = c->o->lpVtbl->CancelMerge(c->o);
  c->up = c->o->lpVtbl->AddRef(c->o);
  c->down = c->o->lpVtbl->Release(c->o);
  return NULL;
}

static void* create_on_thread(void* arg) {
  *(_MergeWordXML**)arg = create_object();
  return NULL;
}

typedef struct {
  _MergeWordXML* o;
  HRESULT get_hr;
  pthread_t self;
} LaterCall;

static void* call_later(void* arg) {
  LaterCall* c = arg;
  VARIANT_BOOL flag = VARIANT_FALSE;
  c->get_hr = c->o->lpVtbl->get_saveAuto(c->o, &flag);
  c->self = pthread_self();
  return NULL;
}

/* An object whose thread has ended: a thread started after it is another
 * thread, even when the C library hands it the ended thread's id. */
static void test_thread_that_ended(void) {
  _MergeWordXML* o = NULL;
  pthread_t maker;
  REQUIRE(pthread_create(&maker, NULL, create_on_thread, &o) == 0, "pthread_create");
  REQUIRE(pthread_join(maker, NULL) == 0, "pthread_join");
  REQUIRE(o != NULL, "no object made on the thread");
  int reused = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    LaterCall c;
    memset(&c, 0, sizeof c);
    c.o = o;
    pthread_t later;
    REQUIRE(pthread_create(&later, NULL, call_later, &c) == 0, "pthread_create");
    REQUIRE(pthread_join(later, NULL) == 0, "pthread_join");
    CHECK_HR(c.get_hr, RPC_E_WRONG_THREAD);
    reused += pthread_equal(c.self, maker) != 0;
  }
  VARIANT_BOOL flag = VARIANT_FALSE;
  CHECK_HR(o->lpVtbl->get_saveAuto(o, &flag), RPC_E_WRONG_THREAD);
  if (!reused) fprintf(stderr, "note: no later thread got the ended thread's id here\n");
  CHECK_INT(o->lpVtbl->Release(o), 0);
}

static void test_wrong_thread(void) {
  _MergeWordXML* o = create_object();
  IConnectionPoint* point = event_point_of(o);
  Sink sink;
  sink_init(&sink, 1);
  DWORD cookie = 0;
  CHECK_HR(point->lpVtbl->Advise(point, (IUnknown*)&sink.dispatch, &cookie), S_OK);
  CHECK_HR(put_bool(o, o->lpVtbl->put_saveAuto, VARIANT_TRUE), S_OK);
  CHECK_HR(put_text(o, "Thread"), S_OK);

  ThreadCalls c;
  memset(&c, 0, sizeof c);
  c.o = o;
  c.d = dispatch_of(o);
  pVariantInit(&c.result);
  pthread_t thread;
  REQUIRE(pthread_create(&thread, NULL, call_from_thread, &c) == 0, "pthread_create");
  REQUIRE(pthread_join(thread, NULL) == 0, "pthread_join");

  CHECK_HR(c.get_hr, RPC_E_WRONG_THREAD);
  CHECK_HR(c.put_hr, RPC_E_WRONG_THREAD);
  CHECK_HR(c.name_hr, RPC_E_WRONG_THREAD);
  CHECK(c.name == NULL, "get_OutputFileName left %p in the out pointer", (void*)c.name);
  CHECK_HR(c.qi_hr, RPC_E_WRONG_THREAD);
  CHECK(c.qi_out == NULL, "QueryInterface left %p in the out pointer", c.qi_out);
  CHECK_HR(c.ids_hr, RPC_E_WRONG_THREAD);
  CHECK_HR(c.invoke_get_hr, RPC_E_WRONG_THREAD);
  CHECK_INT(c.result.vt, VT_EMPTY);
  CHECK_HR(c.invoke_put_hr, RPC_E_WRONG_THREAD);
  CHECK_HR(c.run_hr, RPC_E_WRONG_THREAD);
  CHECK_HR(c.cancel_hr, RPC_E_WRONG_THREAD);
  CHECK_INT(c.down + 1, c.up);
  if (c.qi_hr == S_OK && c.qi_out && c.qi_out != (void*)&c.qi_out) {
    ((IUnknown*)c.qi_out)->lpVtbl->Release((IUnknown*)c.qi_out);
  }
  if (c.name_hr == S_OK && c.name != (BSTR)&c.name) pSysFreeString(c.name);
  CHECK_HR(pVariantClear(&c.result), S_OK);

  /* Nothing changed: saveAuto still set, no documents, not cancelled (a
   * failed run still reports). */
  VARIANT_BOOL flag = VARIANT_FALSE;
  CHECK_HR(o->lpVtbl->get_saveAuto(o, &flag), S_OK);
  CHECK_INT(flag, VARIANT_TRUE);
  check_outputs("Thread", 0);
  CHECK_INT(sink.events, 0);
  CHECK_HR(run_merge(o, "missing.xml", "invoice.dotx"), S_OK);
  CHECK_INT(sink.events, 1);

  CHECK_HR(point->lpVtbl->Unadvise(point, cookie), S_OK);
  point->lpVtbl->Release(point);
  c.d->lpVtbl->Release(c.d);
  CHECK_INT(o->lpVtbl->Release(o), 0);
  CHECK_INT(sink.refs, 1);
}

/* ------------------------------------------------------------------------ */

static void remove_folder(void) {
  static const char* const made[] = {"invoices.xml", "invoice.dotx", "bad.xml"};
  static const char* const bases[] = {"Invoice", "Facture-\u00e9\U0001F600-"};
  for (size_t i = 0; i < sizeof made / sizeof made[0]; ++i) remove_in_folder(made[i]);
  for (size_t i = 0; i < sizeof bases / sizeof bases[0]; ++i) {
    for (int k = 1; k <= 3; ++k) {
      char name[256];
      snprintf(name, sizeof name, "%s%d.doc", bases[i], k);
      remove_in_folder(name);
    }
  }
  if (remove(folder) != 0) fprintf(stderr, "left %s: it holds files no check made\n", folder);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY EXAMPLES_FOLDER\n", argv[0]);
    return 2;
  }
  const char* tmp = getenv("TMPDIR");
  snprintf(folder, sizeof folder, "%s/corvane-c-client-d\u00e9j\u00e0-XXXXXX",
           tmp && *tmp ? tmp : "/tmp");
  REQUIRE(mkdtemp(folder) != NULL, "mkdtemp(%s)", folder);
  const char* const examples[] = {"invoices.xml", "invoice.dotx"};
  for (size_t i = 0; i < 2; ++i) {
    char from[4200], to[4200];
    snprintf(from, sizeof from, "%s/%s", argv[2], examples[i]);
    path_in_folder(to, sizeof to, examples[i]);
    copy_file(from, to);
  }
  write_file("bad.xml", "<Invoices><Invoice></Invoices>\n");

  load_library(argv[1]);
  test_strings();
  test_variants();
  test_class_object();
  test_interfaces();
  test_members_by_vtable();
  test_names();
  test_invoke();
  test_merge_by_vtable();
  test_merge_by_invoke();
  test_events();
  test_wrong_thread();
  test_thread_that_ended();

  /* Every reference the checks took is back: the library can go. */
  CHECK_HR(pDllCanUnloadNow(), S_OK);
  CHECK(dlclose(library) == 0, "dlclose: %s", dlerror());

  if (failures == 0) {
    remove_folder();
    return 0;
  }
  fprintf(stderr, "%d checks failed; the files are in %s\n", failures, folder);
  return 1;
}
