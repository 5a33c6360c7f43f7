/*
 * Converts text one code point at a time with the shared UTF-8 helpers; each code point becomes
 * one wide character.
 */
#include "wintoolslib/wintypes.h"

#include "common/utf8.h"

namespace WinToolsLib {

String FromUtf8(const std::string& text)
{
    String wide;
    vaxo::utf8::decode(text, [&](char32_t code) { wide += static_cast<wchar_t>(code); });
    return wide;
}

std::string ToUtf8(const String& text)
{
    std::string narrow;
    for (const wchar_t w : text)
        vaxo::utf8::append(narrow, static_cast<char32_t>(w));
    return narrow;
}

} // namespace WinToolsLib
