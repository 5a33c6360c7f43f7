/*
 * Opens, reads, writes and closes registry keys through the platform layer, converting names to
 * UTF-8 on the way. Open throws on failure, whereas QueryValue and SetValue answer false. A Key
 * pairs its handle with a close function, and a move empties the source, so that only the new
 * owner closes the handle.
 */
#include "wintoolslib/registry.h"

#include "wintoolslib/exception.h"

#include <utility>

namespace WinToolsLib {
namespace Registry {

namespace {

String rootName(HKEY root)
{
    if (root == HKEY_CLASSES_ROOT)
        return L"HKCR";
    if (root == HKEY_CURRENT_USER)
        return L"HKCU";
    if (root == HKEY_LOCAL_MACHINE)
        return L"HKLM";
    if (root == HKEY_USERS)
        return L"HKU";
    if (root == HKEY_CURRENT_CONFIG)
        return L"HKCC";
    // For a handle that is not one of these, Open reports the subkey without a root prefix.
    return String();
}

} // namespace

Key::Key(HKEY handle, CloseFunction close) : m_handle(handle), m_close(close)
{
}

Key::Key(Key&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_close(std::exchange(other.m_close, nullptr))
{
}

Key& Key::operator=(Key&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_close = std::exchange(other.m_close, nullptr);
    }
    return *this;
}

Key::~Key()
{
    Close();
}

void Key::Close()
{
    // Without a close function the handle is dropped but not closed.
    if (m_handle != nullptr && m_close != nullptr)
        m_close(m_handle);
    m_handle = nullptr;
}

Key Key::Open(HKEY root, const String& subKey, REGSAM access)
{
    HKEY handle = nullptr;
    const DWORD status = platform::registry::openKey(root, ToUtf8(subKey), access, handle);
    if (status == ERROR_SUCCESS)
        return Key(handle, &platform::registry::closeKey);
    if (status == ERROR_FILE_NOT_FOUND) {
        const String name = rootName(root);
        WINTOOLSLIB_THROW(FileNotFoundException, name.empty() ? subKey : name + L"\\" + subKey);
    }
    WINTOOLSLIB_THROW(Win32Exception, status);
}

// Asks twice: first without a buffer for type and size, then for the data. `value` is replaced
// only after the second call succeeds, so a failure leaves it as it was.
bool Key::QueryValue(const String& name, DWORD type, Buffer& value) const
{
    const std::string valueName = ToUtf8(name);
    DWORD storedType = REG_NONE;
    DWORD size = 0;
    if (platform::registry::queryValue(m_handle, valueName, storedType, size, nullptr, 0) != ERROR_SUCCESS)
        return false;
    if (storedType != type)
        return false;
    // A stored 6-byte string gets a zero-filled buffer of 8, and 8 is also the size the caller
    // sees.
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
        size += 2;
    Buffer read(size);
    DWORD readType = REG_NONE;
    DWORD readSize = 0;
    if (platform::registry::queryValue(m_handle, valueName, readType, readSize, read.GetData(), read.GetSize())
        != ERROR_SUCCESS)
        return false;
    value = std::move(read);
    return true;
}

bool Key::SetValue(const String& name, DWORD type, const void* data, DWORD size)
{
    return platform::registry::setValue(m_handle, ToUtf8(name), type, data, size) == ERROR_SUCCESS;
}

} // namespace Registry
} // namespace WinToolsLib
