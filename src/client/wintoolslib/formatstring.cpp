#include "wintoolslib/formatstring.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace WinToolsLib {

String FormatString(const wchar_t* format, ...)
{
    // vswprintf cannot measure (it fails on a short buffer), so it is tried with a growing one;
    // the result is then copied into a string of exactly the needed length.
    std::vector<wchar_t> buffer(256);
    while (true) {
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, arguments);
        va_end(arguments);
        if (written >= 0)
            return String(buffer.data(), static_cast<std::size_t>(written));
        if (buffer.size() >= (1u << 24))
            return String();
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace WinToolsLib
