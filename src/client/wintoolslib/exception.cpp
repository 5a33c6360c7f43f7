/*
 * Builds the texts of the derived exceptions and passes them down to Exception, which stores them
 * with the throw site. Win32Exception asks SystemMessage for its text, and messageOrCode then
 * replaces an empty answer, so a code unknown to the system still yields a message.
 */
#include "wintoolslib/exception.h"

#include "wintoolslib/formatstring.h"

#include <utility>

namespace WinToolsLib {

namespace {

String messageOrCode(DWORD code, const String& message)
{
    // Code 5 without a message becomes "0x00000005".
    return message.empty() ? FormatString(L"0x%08X", code) : message;
}

} // namespace

// The function and file pointers are kept, not copied, so the texts must outlive the exception, as
// the static strings from WINTOOLSLIB_THROW do.
Exception::Exception(const char* function, int line, const char* file, String text)
    : m_function(function), m_line(line), m_file(file), m_text(std::move(text))
{
}

ExceptionWithCode::ExceptionWithCode(const char* function, int line, const char* file, DWORD code, const String& message)
    : Exception(function, line, file, messageOrCode(code, message)), m_code(code)
{
}

Win32Exception::Win32Exception(const char* function, int line, const char* file, DWORD code)
    : ExceptionWithCode(function, line, file, code, SystemMessage(code))
{
}

FileNotFoundException::FileNotFoundException(const char* function, int line, const char* file, const String& path)
    : ExceptionWithCode(function, line, file, ERROR_FILE_NOT_FOUND, FormatString(L"File not found: %ls", path.c_str()))
    , m_path(path)
{
}

namespace Com {

// The type is printed in decimal: VT_ARRAY | VT_BSTR, 0x2008, appears as 8200.
VariantWrongTypeException::VariantWrongTypeException(const char* function, int line, const char* file, VARTYPE expectedType)
    : Exception(function, line, file, FormatString(L"Variant has wrong type, was expected: %hu", expectedType))
    , m_expectedType(expectedType)
{
}

} // namespace Com

String SystemMessage(DWORD code)
{
    // An HRESULT of the Win32 facility carries a system error code in its low word.
    if ((code & 0xFFFF0000u) == 0x80070000u)
        code &= 0xFFFFu;
    // 0x80070005 is looked up as 5, while 0x8002000B keeps all its bits.
    std::string text = platform::registry::errorText(code);
    const std::size_t lineEnd = text.find("\r\n");
    if (lineEnd != std::string::npos)
        text.erase(lineEnd);
    return FromUtf8(text);
}

} // namespace WinToolsLib
