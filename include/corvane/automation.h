/* The binary automation interface of libcorvane.so, for C and C++ clients that
 * do not use the C++ API (corvane/merge_word_xml.h).
 *
 * The library is an in-process automation server with one creatable class,
 * MergeWordXML. A client loads the library (dlopen), asks DllGetClassObject for
 * the class factory of CLSID_MergeWordXML, creates the object and calls it
 * through the dual interface _MergeWordXML (or _MergeWordXML2, which continues
 * it), by vtable or by name through IDispatch. Errors of a merge never fail a
 * call: they reach the client as the ExecutionError event, raised through the
 * connection point of __MergeWordXML; progress comes through that of
 * __MergeWordXML2. One call is refused outright: ExecuteMergeXML on an object
 * whose run is under way (from its own event handler) returns
 * E_ILLEGAL_METHOD_CALL, raises no event and leaves the run as it was.
 *
 * Objects of one thread share one word processor: a run quits it at its end
 * (saveAuto) only when no other object uses it, and the documents a run left
 * open (saveAuto false) are closed when their object is released.
 * DllCanUnloadNow answers S_OK only when no object, class factory, server lock
 * or word processor of the library is left.
 *
 * Layouts follow the in-process automation ABI on x86-64 System V: interfaces
 * are structs whose first member points at a table of function pointers,
 * IUnknown's three entries first; every method takes the interface pointer as
 * its first argument; strings are BSTRs (UTF-16 code units after a 32-bit byte
 * length, with a terminating zero unit); VARIANT is 24 bytes.
 *
 * Ownership follows the automation rules: [in] strings stay the caller's; a
 * string or interface returned through an out pointer becomes the caller's
 * (SysFreeString / Release). Every out pointer is cleared on failure.
 *
 * Threads: an object belongs to the thread that created it. Every call from
 * another thread returns RPC_E_WRONG_THREAD and does nothing (AddRef and
 * Release excepted, which any thread may call). Events are raised on the
 * object's thread, synchronously inside ExecuteMergeXML.
 */
#ifndef CORVANE_AUTOMATION_H_
#define CORVANE_AUTOMATION_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scalars. */
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t BOOL;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint32_t UINT;
typedef int32_t DISPID;
typedef uint32_t LCID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
#ifdef __cplusplus
typedef char16_t OLECHAR;
#else
typedef uint16_t OLECHAR;
#endif
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;

/* Result codes. */
#define CORVANE_HR(x) ((HRESULT)(uint32_t)(x))
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define S_OK CORVANE_HR(0x00000000u)
#define S_FALSE CORVANE_HR(0x00000001u)
#define E_NOTIMPL CORVANE_HR(0x80004001u)
#define E_NOINTERFACE CORVANE_HR(0x80004002u)
#define E_POINTER CORVANE_HR(0x80004003u)
#define E_ABORT CORVANE_HR(0x80004004u)
#define E_FAIL CORVANE_HR(0x80004005u)
#define E_UNEXPECTED CORVANE_HR(0x8000FFFFu)
#define E_ACCESSDENIED CORVANE_HR(0x80070005u)
#define E_OUTOFMEMORY CORVANE_HR(0x8007000Eu)
#define E_INVALIDARG CORVANE_HR(0x80070057u)
#define CLASS_E_NOAGGREGATION CORVANE_HR(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE CORVANE_HR(0x80040111u)
#define REGDB_E_CLASSNOTREG CORVANE_HR(0x80040154u)
#define CONNECT_E_NOCONNECTION CORVANE_HR(0x80040200u)
#define CONNECT_E_CANNOTCONNECT CORVANE_HR(0x80040202u)
#define SELFREG_E_TYPELIB CORVANE_HR(0x80040200u)
#define SELFREG_E_CLASS CORVANE_HR(0x80040201u)
#define DISP_E_UNKNOWNINTERFACE CORVANE_HR(0x80020001u)
#define DISP_E_MEMBERNOTFOUND CORVANE_HR(0x80020003u)
#define DISP_E_PARAMNOTFOUND CORVANE_HR(0x80020004u)
#define DISP_E_TYPEMISMATCH CORVANE_HR(0x80020005u)
#define DISP_E_UNKNOWNNAME CORVANE_HR(0x80020006u)
#define DISP_E_NONAMEDARGS CORVANE_HR(0x80020007u)
#define DISP_E_BADVARTYPE CORVANE_HR(0x80020008u)
#define DISP_E_EXCEPTION CORVANE_HR(0x80020009u)
#define DISP_E_OVERFLOW CORVANE_HR(0x8002000Au)
#define DISP_E_BADINDEX CORVANE_HR(0x8002000Bu)
#define DISP_E_BADPARAMCOUNT CORVANE_HR(0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL CORVANE_HR(0x8002000Fu)
#define TYPE_E_ELEMENTNOTFOUND CORVANE_HR(0x8002802Bu)
#define RPC_E_WRONG_THREAD CORVANE_HR(0x8001010Eu)
/* A method called at a time it cannot run: ExecuteMergeXML during a run of the
 * same object. */
#define E_ILLEGAL_METHOD_CALL CORVANE_HR(0x8000000Eu)
/* The registry file could not be read as a registry file. */
#define REGDB_E_INVALIDVALUE CORVANE_HR(0x80040153u)
#define REGDB_E_READREGDB CORVANE_HR(0x80040150u)
#define REGDB_E_WRITEREGDB CORVANE_HR(0x80040151u)

/* VARIANT. */
enum {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF
};

struct IUnknown;
struct IDispatch;

typedef struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    double date;
    int64_t cyVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    int32_t intVal;
    uint32_t uintVal;
    BSTR bstrVal;
    struct IUnknown* punkVal;
    struct IDispatch* pdispVal;
    int16_t* piVal;
    int32_t* plVal;
    int64_t* pllVal;
    uint8_t* pbVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    struct IUnknown** ppunkVal;
    struct IDispatch** ppdispVal;
    struct VARIANT* pvarVal;
    void* byref;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecVal;
  };
} VARIANT;
typedef VARIANT VARIANTARG;

typedef struct DISPPARAMS {
  VARIANTARG* rgvarg;        /* arguments, last one first */
  DISPID* rgdispidNamedArgs; /* DISPIDs of the named arguments (rgvarg[0..]) */
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_VALUE ((DISPID)0)
#define DISPID_PROPERTYPUT ((DISPID)-3)

/* Interfaces, as C vtables. */
/* Laid out by hand: clang-format takes a function-pointer member whose
 * parameters wrap for a call and moves its parameter list to a line of its own. */
/* clang-format off */
#define CORVANE_IUNKNOWN_METHODS(T)                                   \
  HRESULT (*QueryInterface)(T * This, REFIID riid, void** ppvObject); \
  ULONG (*AddRef)(T * This);                                          \
  ULONG (*Release)(T * This);

#define CORVANE_IDISPATCH_METHODS(T)                                                         \
  CORVANE_IUNKNOWN_METHODS(T)                                                                \
  HRESULT (*GetTypeInfoCount)(T * This, UINT * pctinfo);                                     \
  HRESULT (*GetTypeInfo)(T * This, UINT iTInfo, LCID lcid, void** ppTInfo);                  \
  HRESULT (*GetIDsOfNames)(T * This, REFIID riid, LPOLESTR * rgszNames, UINT cNames,         \
                           LCID lcid, DISPID * rgDispId);                                    \
  HRESULT (*Invoke)(T * This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,      \
                    DISPPARAMS * pDispParams, VARIANT * pVarResult, EXCEPINFO * pExcepInfo, \
                    UINT * puArgErr);

typedef struct IUnknown IUnknown;
typedef struct IUnknownVtbl {
  CORVANE_IUNKNOWN_METHODS(IUnknown)
} IUnknownVtbl;
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

typedef struct IDispatch IDispatch;
typedef struct IDispatchVtbl {
  CORVANE_IDISPATCH_METHODS(IDispatch)
} IDispatchVtbl;
struct IDispatch {
  const IDispatchVtbl* lpVtbl;
};

typedef struct IClassFactory IClassFactory;
typedef struct IClassFactoryVtbl {
  CORVANE_IUNKNOWN_METHODS(IClassFactory)
  HRESULT (*CreateInstance)(IClassFactory* This, IUnknown* pUnkOuter, REFIID riid,
                            void** ppvObject);
  HRESULT (*LockServer)(IClassFactory* This, BOOL fLock);
} IClassFactoryVtbl;
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};

typedef struct IConnectionPoint IConnectionPoint;
typedef struct IConnectionPointContainer IConnectionPointContainer;

typedef struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
} CONNECTDATA;

typedef struct IEnumConnections IEnumConnections;
typedef struct IEnumConnectionsVtbl {
  CORVANE_IUNKNOWN_METHODS(IEnumConnections)
  HRESULT (*Next)(IEnumConnections* This, ULONG cConnections, CONNECTDATA* rgcd,
                  ULONG* pcFetched);
  HRESULT (*Skip)(IEnumConnections* This, ULONG cConnections);
  HRESULT (*Reset)(IEnumConnections* This);
  HRESULT (*Clone)(IEnumConnections* This, IEnumConnections** ppEnum);
} IEnumConnectionsVtbl;
struct IEnumConnections {
  const IEnumConnectionsVtbl* lpVtbl;
};

typedef struct IEnumConnectionPoints IEnumConnectionPoints;
typedef struct IEnumConnectionPointsVtbl {
  CORVANE_IUNKNOWN_METHODS(IEnumConnectionPoints)
  HRESULT (*Next)(IEnumConnectionPoints* This, ULONG cConnections, IConnectionPoint** ppCP,
                  ULONG* pcFetched);
  HRESULT (*Skip)(IEnumConnectionPoints* This, ULONG cConnections);
  HRESULT (*Reset)(IEnumConnectionPoints* This);
  HRESULT (*Clone)(IEnumConnectionPoints* This, IEnumConnectionPoints** ppEnum);
} IEnumConnectionPointsVtbl;
struct IEnumConnectionPoints {
  const IEnumConnectionPointsVtbl* lpVtbl;
};

typedef struct IConnectionPointVtbl {
  CORVANE_IUNKNOWN_METHODS(IConnectionPoint)
  HRESULT (*GetConnectionInterface)(IConnectionPoint* This, IID* pIID);
  HRESULT (*GetConnectionPointContainer)(IConnectionPoint* This,
                                         IConnectionPointContainer** ppCPC);
  HRESULT (*Advise)(IConnectionPoint* This, IUnknown* pUnkSink, DWORD* pdwCookie);
  HRESULT (*Unadvise)(IConnectionPoint* This, DWORD dwCookie);
  HRESULT (*EnumConnections)(IConnectionPoint* This, IEnumConnections** ppEnum);
} IConnectionPointVtbl;
struct IConnectionPoint {
  const IConnectionPointVtbl* lpVtbl;
};

typedef struct IConnectionPointContainerVtbl {
  CORVANE_IUNKNOWN_METHODS(IConnectionPointContainer)
  HRESULT (*EnumConnectionPoints)(IConnectionPointContainer* This,
                                  IEnumConnectionPoints** ppEnum);
  HRESULT (*FindConnectionPoint)(IConnectionPointContainer* This, REFIID riid,
                                 IConnectionPoint** ppCP);
} IConnectionPointContainerVtbl;
struct IConnectionPointContainer {
  const IConnectionPointContainerVtbl* lpVtbl;
};

/* _MergeWordXML: dual, after IDispatch's seven entries the class's members in
 * this order. Puts take their value by reference; gets return it through the
 * out pointer (a returned string is the caller's to free). */
#define CORVANE_MERGEWORDXML_METHODS(T)                                                \
  CORVANE_IDISPATCH_METHODS(T)                                                         \
  HRESULT (*ExecuteMergeXML)(T * This, BSTR * sXMLPath, BSTR * sModelePath);           \
  HRESULT (*CancelMerge)(T * This);                                                    \
  HRESULT (*put_saveAuto)(T * This, VARIANT_BOOL * bSaveAuto);                         \
  HRESULT (*get_saveAuto)(T * This, VARIANT_BOOL * pbSaveAuto);                        \
  HRESULT (*put_OutputFileName)(T * This, BSTR * sOutputFileName);                     \
  HRESULT (*get_OutputFileName)(T * This, BSTR * psOutputFileName);                    \
  HRESULT (*put_displayEmptyFields)(T * This, VARIANT_BOOL * bdisplayEmptyFields);     \
  HRESULT (*get_displayEmptyFields)(T * This, VARIANT_BOOL * pbdisplayEmptyFields);

typedef struct _MergeWordXML _MergeWordXML;
typedef struct _MergeWordXMLVtbl {
  CORVANE_MERGEWORDXML_METHODS(_MergeWordXML)
} _MergeWordXMLVtbl;
struct _MergeWordXML {
  const _MergeWordXMLVtbl* lpVtbl;
};

/* _MergeWordXML2: dual, derived from _MergeWordXML, on the same object (the
 * pointer QueryInterface gives for either interface is the same). After the
 * first interface's entries, the run's options as properties, taken by value:
 *   FirstRecord, LastRecord  the records merged, by ordinal from 1, both ends
 *                            included (1 and 0x7FFFFFFF at first: every record);
 *                            a value below 1 is E_INVALIDARG. A range past the
 *                            data's records merges none of them.
 *   MaxDataSize              the most bytes a data file may hold (2 GiB at first);
 *                            a larger one does not load, reported as any load
 *                            failure. Below 1: E_INVALIDARG.
 *   Language                 the language of the run's messages as a tag such as
 *                            "fr-CH" or "de_AT" ("" at first: the calling
 *                            thread's). A tag of no known language is
 *                            E_INVALIDARG; the thread's language is set for the
 *                            run and put back after it.
 * and one method:
 *   Check(sXMLPath, sModelePath, psReport)  the dry run of `corvane check --json`
 *                            with the object's OutputFileName, displayEmptyFields,
 *                            MaxDataSize and Language: writes nothing and returns
 *                            the JSON report (the caller frees it). A template
 *                            that cannot be opened or data that does not load
 *                            fail the call (through Invoke, DISP_E_EXCEPTION with
 *                            the reason in the exception record).
 * and, after it, one more property:
 *   OutputFolder             the folder documents are saved in ("" at first:
 *                            the template's), as OutputFolder + "/" +
 *                            OutputFileName + ordinal + ".doc".
 * Its events are __MergeWordXML2's, on a connection point of their own. */
typedef struct _MergeWordXML2 _MergeWordXML2;
typedef struct _MergeWordXML2Vtbl {
  CORVANE_MERGEWORDXML_METHODS(_MergeWordXML2)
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
} _MergeWordXML2Vtbl;
struct _MergeWordXML2 {
  const _MergeWordXML2Vtbl* lpVtbl;
};

/* clang-format on */

/* DISPIDs of _MergeWordXML and of the event interface __MergeWordXML, which is
 * dispatch-only: a sink is an IDispatch whose Invoke receives
 * DISPID_ExecutionError with one argument, VT_VARIANT | VT_BYREF pointing at a
 * VARIANT that holds the text as VT_BSTR (owned by the library). */
#define DISPID_MergeWordXML_ExecuteMergeXML ((DISPID)0x60030003)
#define DISPID_MergeWordXML_CancelMerge ((DISPID)0x6003000A)
#define DISPID_MergeWordXML_saveAuto ((DISPID)0x68030002)
#define DISPID_MergeWordXML_OutputFileName ((DISPID)0x68030001)
#define DISPID_MergeWordXML_displayEmptyFields ((DISPID)0x68030000)
#define DISPID_MergeWordXML_ExecutionError ((DISPID)1)

/* DISPIDs of _MergeWordXML2's own members, after _MergeWordXML's. */
#define DISPID_MergeWordXML2_FirstRecord ((DISPID)0x68030003)
#define DISPID_MergeWordXML2_LastRecord ((DISPID)0x68030004)
#define DISPID_MergeWordXML2_MaxDataSize ((DISPID)0x68030005)
#define DISPID_MergeWordXML2_Language ((DISPID)0x68030006)
#define DISPID_MergeWordXML2_Check ((DISPID)0x6003000B)
#define DISPID_MergeWordXML2_OutputFolder ((DISPID)0x68030007)

/* The event interface __MergeWordXML2, dispatch-only, on a connection point of
 * its own; its DISPIDs follow ExecutionError's, so that one sink can serve
 * both points. Arguments by value, owned by the library, last one first in
 * rgvarg:
 *   RecordDone(nRecord VT_I4, nRecords VT_I4): a record went through the run
 *     (its document made, filled and, with saveAuto, saved and closed); nRecord
 *     is its ordinal (the number in its document's name), nRecords how many
 *     records the data holds.
 *   DocumentSaved(sPath VT_BSTR): a document was saved under sPath. */
#define DISPID_MergeWordXML2_RecordDone ((DISPID)2)
#define DISPID_MergeWordXML2_DocumentSaved ((DISPID)3)

/* Identities. Defined in every unit that includes this header; unused ones cost
 * nothing. */
#if defined(__GNUC__)
#define CORVANE_GUID_DEF static const __attribute__((unused))
#else
#define CORVANE_GUID_DEF static const
#endif
#define CORVANE_PROGID_MergeWordXML "Corvane.MergeWordXML"
CORVANE_GUID_DEF GUID LIBID_Corvane = {
    0x527EB2E3, 0xF426, 0x4A6C, {0x88, 0x68, 0x4F, 0xAB, 0x75, 0xEC, 0xD8, 0xC0}};
CORVANE_GUID_DEF CLSID CLSID_MergeWordXML = {
    0x1D7C3F2C, 0x4AD7, 0x47C6, {0x8C, 0x6C, 0xD8, 0xB7, 0x61, 0x17, 0xE6, 0xEA}};
CORVANE_GUID_DEF IID IID__MergeWordXML = {
    0x742049A9, 0xA70E, 0x4148, {0x90, 0x1D, 0xF0, 0x8B, 0xF9, 0x7C, 0x47, 0x0F}};
CORVANE_GUID_DEF IID DIID___MergeWordXML = {
    0x3BFEA126, 0xF026, 0x49AE, {0x9D, 0x92, 0xC3, 0xE9, 0x42, 0x42, 0xF9, 0x62}};
CORVANE_GUID_DEF IID IID__MergeWordXML2 = {
    0x789AA966, 0xBA73, 0x45DC, {0xAA, 0xEB, 0xEB, 0x6F, 0x57, 0x6D, 0xF6, 0x6F}};
CORVANE_GUID_DEF IID DIID___MergeWordXML2 = {
    0x0D5DBEE6, 0xA1A2, 0x451A, {0x95, 0x8E, 0xD2, 0x85, 0xBA, 0xA6, 0x7A, 0x91}};
CORVANE_GUID_DEF IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
CORVANE_GUID_DEF IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
CORVANE_GUID_DEF IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
CORVANE_GUID_DEF IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
CORVANE_GUID_DEF IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
CORVANE_GUID_DEF IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
CORVANE_GUID_DEF IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
CORVANE_GUID_DEF IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

/* Exports of libcorvane.so. */

/* Hands out the class factory of CLSID_MergeWordXML (IClassFactory or
 * IUnknown). Another CLSID: CLASS_E_CLASSNOTAVAILABLE. */
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
/* S_OK when no object, factory or server lock of the library is alive, else
 * S_FALSE. */
HRESULT DllCanUnloadNow(void);
/* Writes (or removes) the class, its ProgID, the type library and the
 * interfaces in the per-user registry file. The type library entry names
 * corvane.tlb beside the library (beside the file a link to the library leads
 * to, when that is where it lies); without one registering writes nothing and
 * returns SELFREG_E_TYPELIB. The file is $CORVANE_REGISTRY when set, else
 * $XDG_CONFIG_HOME/corvane/registry.reg (~/.config/... when unset). Other
 * entries of the file are kept; the file is replaced atomically, under a lock.
 * A file that cannot be parsed is left as it is and reported as
 * REGDB_E_INVALIDVALUE. */
HRESULT DllRegisterServer(void);
HRESULT DllUnregisterServer(void);

/* Strings. A BSTR may be null, which reads as the empty string. */
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);

/* Variants. VariantClear frees what the variant owns (a BSTR, a reference on
 * an interface; nothing for VT_BYREF forms) and leaves it VT_EMPTY. */
void VariantInit(VARIANTARG* pvarg);
HRESULT VariantClear(VARIANTARG* pvarg);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CORVANE_AUTOMATION_H_ */
