#pragma once

#include "wintoolslib/wintypes.h"

namespace WinToolsLib {

// printf-style formatting of wide text. Wide text arguments are "%ls" here (the C library's
// wide functions read "%s" as narrow text).
String FormatString(const wchar_t* format, ...);

} // namespace WinToolsLib
