#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Vaxon {

// Whether escapeForLog doubles a backslash. A value is escaped with Escape, so that "\n" in a
// log line always stands for a line feed and never for the two characters the sender typed.
// Keep serves a last guard over a whole record whose values were escaped already.
enum class LogBackslash { Escape, Keep };

// A value from outside (a request, a path, an argument) as it may appear inside one line of a
// log or of console output: whatever it holds, it cannot end the line, start a record of its
// own, or send a terminal a control sequence. Printable ASCII and valid UTF-8 text stay as they
// are; line feed, carriage return and tab read \n, \r and \t; any other C0 control, DEL and
// every byte that is not part of valid UTF-8 (overlong forms, surrogates and values beyond
// U+10FFFF included) read \xHH; the C1 controls and the Unicode line and paragraph separators,
// which some readers take for line ends, read \uHHHH. A backslash reads \\.
inline std::string escapeForLog(std::string_view text, LogBackslash backslash = LogBackslash::Escape)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byteAt(i) & 0xC0) == 0x80; };

    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = byteAt(i);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\' && backslash == LogBackslash::Escape)
                result += "\\\\";
            else
                result += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            result += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
            ++i;
            continue;
        }

        // The length and code point of a UTF-8 sequence starting here, or 0 when none is valid.
        std::size_t length = 0;
        char32_t point = 0;
        if (byte >= 0xC2 && byte <= 0xDF && continuation(i + 1)) {
            length = 2;
            point = (byte & 0x1Fu) << 6 | (byteAt(i + 1) & 0x3Fu);
        } else if (byte >= 0xE0 && byte <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            point = (byte & 0x0Fu) << 12 | (byteAt(i + 1) & 0x3Fu) << 6 | (byteAt(i + 2) & 0x3Fu);
            if (point >= 0x800 && (point < 0xD800 || point > 0xDFFF))
                length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4 && continuation(i + 1) && continuation(i + 2)
                   && continuation(i + 3)) {
            point = (byte & 0x07u) << 18 | (byteAt(i + 1) & 0x3Fu) << 12 | (byteAt(i + 2) & 0x3Fu) << 6
                | (byteAt(i + 3) & 0x3Fu);
            if (point >= 0x10000 && point <= 0x10FFFF)
                length = 4;
        }

        if (length == 0) {
            result += "\\x";
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
            ++i;
        } else if (point <= 0x9F || point == 0x2028 || point == 0x2029) {
            result += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += kHex[(point >> shift) & 0x0F];
            i += length;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

} // namespace Vaxon
