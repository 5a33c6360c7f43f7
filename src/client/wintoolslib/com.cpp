/*
 * Ties COM initialisation and VARIANT memory to object lifetimes. Variant owns a deep copy of its
 * source, and its moves hand the contents over without copying them. ToStringArray checks the type
 * tag, then reads through a non-owning SafeArray, which turns failed HRESULTs into exceptions.
 */
#include "wintoolslib/com.h"

#include "wintoolslib/exception.h"

#include "platform/com.h"

#include <cstring>

namespace WinToolsLib {
namespace Com {

Initializer::Initializer(int threadingModel)
{
    HRESULT result;
    switch (threadingModel) {
    case 0:
    case 1:
        result = platform::com::initialize(platform::com::ThreadingModel::Apartment);
        break;
    case 2:
        result = platform::com::initialize(platform::com::ThreadingModel::MultiThreaded);
        break;
    default:
        return;
    }
    // S_FALSE means that the thread had already initialised COM; that call counts too and must be
    // balanced by its own uninitialize.
    m_initialized = result == S_OK || result == S_FALSE;
}

Initializer::~Initializer()
{
    if (m_initialized)
        platform::com::uninitialize();
}

Variant::Variant(const VARIANT* source)
{
    VariantInit(&m_variant);
    if (source != nullptr)
        VariantCopy(&m_variant, source);
}

Variant::Variant(Variant&& other) noexcept
{
    // The bytes are copied whichever union member is active. The source is then reset, not
    // cleared: clearing would free the string or array that now belongs here.
    std::memcpy(static_cast<void*>(&m_variant), &other.m_variant, sizeof m_variant);
    VariantInit(&other.m_variant);
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        VariantClear(&m_variant);
        std::memcpy(static_cast<void*>(&m_variant), &other.m_variant, sizeof m_variant);
        VariantInit(&other.m_variant);
    }
    return *this;
}

Variant::~Variant()
{
    VariantClear(&m_variant);
}

std::vector<String> Variant::ToStringArray() const
{
    constexpr VARTYPE kStringArray = VT_ARRAY | VT_BSTR;
    std::vector<String> strings;
    if (m_variant.vt == VT_EMPTY || m_variant.vt == VT_NULL)
        return strings;
    if (m_variant.vt != kStringArray)
        WINTOOLSLIB_THROW(VariantWrongTypeException, kStringArray);
    const SafeArray array(m_variant.parray);
    const int size = array.GetSize();
    for (LONG i = 0; i < size; ++i) {
        BSTR element = nullptr;
        array.GetElement(i, &element);
        strings.emplace_back(element ? element : L"");
        // GetElement made a new BSTR and the vector holds its own copy, so this one must be freed.
        SysFreeString(element);
    }
    return strings;
}

int SafeArray::GetSize() const
{
    if (m_array == nullptr)
        return 0;
    LONG lower = 0;
    LONG upper = 0;
    HRESULT result = SafeArrayGetLBound(m_array, 1, &lower);
    if (FAILED(result))
        WINTOOLSLIB_THROW(Win32Exception, result);
    result = SafeArrayGetUBound(m_array, 1, &upper);
    if (FAILED(result))
        WINTOOLSLIB_THROW(Win32Exception, result);
    // Both bounds are inclusive: 0 and 2 give 3 elements, and an empty array with bounds 0 and -1
    // gives 0.
    return upper - lower + 1;
}

void SafeArray::GetElement(LONG index, void* element) const
{
    const HRESULT result = SafeArrayGetElement(m_array, &index, element);
    if (FAILED(result))
        WINTOOLSLIB_THROW(Win32Exception, result);
}

} // namespace Com
} // namespace WinToolsLib
