/*
 * Implements automation strings, safe arrays and variants on the C++ heap. A variant's vt tag
 * decides which union member is valid and whether it owns memory, so VariantClear and VariantCopy
 * branch on it. Array elements are stored as String and turned into a new BSTR at each read, which
 * keeps array and caller independent.
 */
#include "wintoolslib/oleauto.h"

#include <cwchar>

namespace WinToolsLib {

// The copy ends at the first NUL and has no length prefix. It comes from new[], so SysFreeString
// must release it.
BSTR SysAllocString(const wchar_t* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::wcslen(text);
    BSTR copy = new wchar_t[length + 1];
    std::wmemcpy(copy, text, length + 1);
    return copy;
}

void SysFreeString(BSTR text)
{
    delete[] text;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    if (type != VT_BSTR)
        return nullptr;
    auto* array = new SAFEARRAY;
    array->lLbound = lowerBound;
    array->elements.resize(count);
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    delete array;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (array == nullptr || bound == nullptr || dimension != 1)
        return E_INVALIDARG;
    *bound = array->lLbound;
    return S_OK;
}

// With lower bound 0, three elements give 2 and an empty array gives -1.
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (array == nullptr || bound == nullptr || dimension != 1)
        return E_INVALIDARG;
    *bound = array->lLbound + static_cast<LONG>(array->elements.size()) - 1;
    return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* array, const LONG* indices, void* element)
{
    if (array == nullptr || indices == nullptr || element == nullptr)
        return E_INVALIDARG;
    // Indices count from the lower bound: with a lower bound of 1, index 3 is slot 2.
    const LONG at = *indices - array->lLbound;
    if (at < 0 || static_cast<std::size_t>(at) >= array->elements.size())
        return DISP_E_BADINDEX;
    *static_cast<BSTR*>(element) = SysAllocString(array->elements[static_cast<std::size_t>(at)].c_str());
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* element)
{
    if (array == nullptr || indices == nullptr)
        return E_INVALIDARG;
    const LONG at = *indices - array->lLbound;
    if (at < 0 || static_cast<std::size_t>(at) >= array->elements.size())
        return DISP_E_BADINDEX;
    // Unlike SafeArrayGetElement, which writes through a BSTR*, this takes the text pointer
    // itself; null stores an empty string.
    const auto* text = static_cast<const wchar_t*>(element);
    array->elements[static_cast<std::size_t>(at)] = text ? String(text) : String();
    return S_OK;
}

// Overwrites without freeing, so use it on new variants or on ones whose contents have moved
// elsewhere.
void VariantInit(VARIANT* variant)
{
    variant->vt = VT_EMPTY;
    variant->parray = nullptr;
}

HRESULT VariantClear(VARIANT* variant)
{
    if (variant == nullptr)
        return E_INVALIDARG;
    if (variant->vt == VT_BSTR)
        SysFreeString(variant->bstrVal);
    else if (variant->vt == (VT_ARRAY | VT_BSTR))
        SafeArrayDestroy(variant->parray);
    // A second clear then finds VT_EMPTY and frees nothing.
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source)
{
    if (target == nullptr || source == nullptr)
        return E_INVALIDARG;
    // If both are the same variant, clearing the target would destroy the source.
    if (target == source)
        return S_OK;
    VariantClear(target);
    switch (source->vt) {
    case VT_EMPTY:
    case VT_NULL:
        target->vt = source->vt;
        return S_OK;
    case VT_I4:
        target->lVal = source->lVal;
        break;
    case VT_BOOL:
        target->boolVal = source->boolVal;
        break;
    case VT_BSTR:
        target->bstrVal = SysAllocString(source->bstrVal);
        break;
    case VT_ARRAY | VT_BSTR:
        target->parray = source->parray ? new SAFEARRAY(*source->parray) : nullptr;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // The tag is set last: if an allocation above throws, the target is still VT_EMPTY and owns
    // nothing.
    target->vt = source->vt;
    return S_OK;
}

} // namespace WinToolsLib
