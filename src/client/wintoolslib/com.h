#pragma once

#include "wintoolslib/oleauto.h"
#include "wintoolslib/wintypes.h"

#include <vector>

namespace WinToolsLib {
namespace Com {

// Initialises COM for the calling thread for as long as it lives: 0 plain, 1 apartment-threaded,
// 2 multi-threaded; any other value does nothing.
class Initializer {
public:
    explicit Initializer(int threadingModel);
    ~Initializer();
    Initializer(const Initializer&) = delete;
    Initializer& operator=(const Initializer&) = delete;

    bool IsInitialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};

// One owned VARIANT.
class Variant {
public:
    explicit Variant(const VARIANT* source = nullptr);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant();

    const VARIANT& Get() const { return m_variant; }
    VARIANT* GetPointer() { return &m_variant; }

    // Empty for VT_EMPTY and VT_NULL, the strings of a VT_ARRAY | VT_BSTR; throws
    // VariantWrongTypeException for any other type.
    std::vector<String> ToStringArray() const;

private:
    VARIANT m_variant;
};

// A view of a SAFEARRAY (not owned); may be null.
class SafeArray {
public:
    explicit SafeArray(const SAFEARRAY* array) : m_array(array) {}

    int GetSize() const;
    void GetElement(LONG index, void* element) const;

private:
    const SAFEARRAY* m_array;
};

} // namespace Com
} // namespace WinToolsLib
