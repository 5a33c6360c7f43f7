#pragma once

#include "wintoolslib/buffer.h"
#include "wintoolslib/wintypes.h"

namespace WinToolsLib {
namespace Registry {

// An open registry key and the function that closes it; moved, never copied.
class Key {
public:
    using CloseFunction = DWORD (*)(HKEY);

    Key() = default;
    Key(HKEY handle, CloseFunction close);
    Key(Key&& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();

    // Throws FileNotFoundException ("HKLM\..." path) for a missing key, Win32Exception else.
    static Key Open(HKEY root, const String& subKey, REGSAM access);

    // False when the value cannot be read or has another type; string values get two zero
    // bytes more than stored, so that they always end in a NUL.
    bool QueryValue(const String& name, DWORD type, Buffer& value) const;
    // `size` counts bytes; for string types it includes the terminating NUL character.
    bool SetValue(const String& name, DWORD type, const void* data, DWORD size);

    HKEY GetHandle() const { return m_handle; }

private:
    void Close();

    HKEY m_handle = nullptr;
    CloseFunction m_close = nullptr;
};

} // namespace Registry
} // namespace WinToolsLib
