#include "common/log_text.h"

#include <gtest/gtest.h>

#include <string>

using Vaxon::escapeForLog;
using Vaxon::LogBackslash;

struct EscapeCase {
    std::string text;
    std::string shown;
};

class EscapeForLog : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForLog, ShowsControlsAndBrokenBytesAsEscapes)
{
    const std::string shown = escapeForLog(GetParam().text);
    EXPECT_EQ(shown, GetParam().shown);
    // Whatever went in, what comes out is one line of printable text.
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << static_cast<int>(byte);
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Cases, EscapeForLog, ::testing::Values(
    EscapeCase { "", "" },
    EscapeCase { "1,setup init", "1,setup init" },
    EscapeCase { "/var/lib/VAXO/config/my vpn.ovpn", "/var/lib/VAXO/config/my vpn.ovpn" },
    // A forged record: the line feed cannot start a line of its own.
    EscapeCase { "1,x\n[2024-01-01 00:00:00.000000][info]:  forged",
                 "1,x\\n[2024-01-01 00:00:00.000000][info]:  forged" },
    EscapeCase { "a\rb\tc", "a\\rb\\tc" },
    EscapeCase { "\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f" },
    EscapeCase { "nul\0byte"s, "nul\\x00byte" },
    // The backslash is doubled, so an escape in the log always means the character.
    EscapeCase { "a\\nb", "a\\\\nb" },
    EscapeCase { "C:\\x1b", "C:\\\\x1b" },
    // Valid UTF-8 stays readable, up to four bytes.
    EscapeCase { "Zürich 東京 \xf0\x9f\x94\x92", "Zürich 東京 \xf0\x9f\x94\x92" },
    EscapeCase { "\xc2\xa0\xef\xbf\xbd\xf4\x8f\xbf\xbf", "\xc2\xa0\xef\xbf\xbd\xf4\x8f\xbf\xbf" },
    // Broken UTF-8: each byte on its own, the valid text around it kept.
    EscapeCase { "3,\xe4", "3,\\xe4" },
    EscapeCase { "\xc3\xa4\xe4\xc3", "\xc3\xa4\\xe4\\xc3" },
    EscapeCase { "\x80\xbf", "\\x80\\xbf" },
    EscapeCase { "\xc0\xaf", "\\xc0\\xaf" },              // overlong "/"
    EscapeCase { "\xe0\x80\x8a", "\\xe0\\x80\\x8a" },      // overlong line feed
    EscapeCase { "\xed\xa0\x80", "\\xed\\xa0\\x80" },      // a surrogate
    EscapeCase { "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80" }, // beyond U+10FFFF
    EscapeCase { "\xf5\x80", "\\xf5\\x80" },
    EscapeCase { "\xe4\n", "\\xe4\\n" },                   // a cut sequence does not swallow the line feed
    // C1 controls and the Unicode line and paragraph separators end lines for some readers.
    EscapeCase { "a\xc2\x85" "b\xc2\x9b" "c", "a\\u0085b\\u009bc" },
    EscapeCase { "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xe2\x80\xaa", "a\\u2028b\\u2029c\xe2\x80\xaa" }));

TEST(EscapeForLog, KeepingBackslashesLeavesEscapedTextAlone)
{
    const std::string once = escapeForLog("a\\b\nc\xff");
    EXPECT_EQ(once, "a\\\\b\\nc\\xff");
    EXPECT_EQ(escapeForLog(once, LogBackslash::Keep), once);
    EXPECT_EQ(escapeForLog("raw\nline \\ kept", LogBackslash::Keep), "raw\\nline \\ kept");
}
