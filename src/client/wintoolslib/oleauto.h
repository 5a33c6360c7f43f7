#pragma once

#include "wintoolslib/wintypes.h"

#include <vector>

// The automation data types that COM and WMI hand out (BSTR, SAFEARRAY, VARIANT), with the
// functions that manage them, as far as the library uses them. Safe arrays here are of one
// dimension and hold strings, the only kind WMI gives the library's callers.
namespace WinToolsLib {

using BSTR = wchar_t*;

BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

struct SAFEARRAY {
    USHORT cDims = 1;
    LONG lLbound = 0;
    std::vector<String> elements;
};

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dimension, LONG* bound);
// `element` receives a new BSTR, which the caller frees.
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const LONG* indices, void* element);
// `element` is a BSTR; the array keeps a copy.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* element);

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_ARRAY = 0x2000,
};

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        LONG lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        SAFEARRAY* parray;
    };
};

void VariantInit(VARIANT* variant);
HRESULT VariantClear(VARIANT* variant);
// Clears `target`, then makes it a deep copy of `source`.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

} // namespace WinToolsLib
