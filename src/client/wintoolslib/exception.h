#pragma once

#include "wintoolslib/wintypes.h"

// The library's failures. Plain classes, thrown and caught by value; none derives from
// std::exception. The function, line and file are those of the throw site (WINTOOLSLIB_THROW).
namespace WinToolsLib {

class Exception {
public:
    Exception(const char* function, int line, const char* file, String text);

    const char* GetFunction() const { return m_function; }
    int GetLine() const { return m_line; }
    const char* GetFile() const { return m_file; }
    const String& GetText() const { return m_text; }

private:
    const char* m_function;
    int m_line;
    const char* m_file;
    String m_text;
};

class ExceptionWithCode : public Exception {
public:
    // An empty message becomes the code as "0x%08X".
    ExceptionWithCode(const char* function, int line, const char* file, DWORD code, const String& message = String());

    DWORD GetCode() const { return m_code; }

private:
    DWORD m_code;
};

// A failed system call; the message is the system's text for the code (or the code in hex).
class Win32Exception : public ExceptionWithCode {
public:
    Win32Exception(const char* function, int line, const char* file, DWORD code);
};

class FileNotFoundException : public ExceptionWithCode {
public:
    FileNotFoundException(const char* function, int line, const char* file, const String& path);

    const String& GetPath() const { return m_path; }

private:
    String m_path;
};

namespace Com {

class VariantWrongTypeException : public Exception {
public:
    VariantWrongTypeException(const char* function, int line, const char* file, VARTYPE expectedType);

    VARTYPE GetExpectedType() const { return m_expectedType; }

private:
    VARTYPE m_expectedType;
};

} // namespace Com

// The system's message text for an error code or HRESULT, cut before its first line end;
// empty when the system has none.
String SystemMessage(DWORD code);

} // namespace WinToolsLib

#define WINTOOLSLIB_THROW(Type, ...) throw Type(__FUNCTION__, __LINE__, __FILE__, __VA_ARGS__)
