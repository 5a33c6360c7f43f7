#include "vaxo-daemon/command.h"

#include <gtest/gtest.h>

using Vaxon::Daemon::Tokens;
using Vaxon::Daemon::tokenizeRequest;

struct TokenCase {
    const char* text;
    Tokens tokens;
};

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, SplitsOnBlanksAndTabsAndGroupsQuotes)
{
    EXPECT_EQ(tokenizeRequest(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(Cases, Tokenizer, ::testing::Values(
    TokenCase { "setup init", { "setup", "init" } },
    TokenCase { "setup  init", { "setup", "init" } },
    TokenCase { "setup\tinit", { "setup", "init" } },
    TokenCase { " \t setup init \t", { "setup", "init" } },
    TokenCase { "startvaxo openvpn \"/a b/c.conf\" \"/p\" \"/l\"",
                { "startvaxo", "openvpn", "/a b/c.conf", "/p", "/l" } },
    TokenCase { "a\"b c\"d e", { "ab cd", "e" } },
    TokenCase { "a \"\" b", { "a", "b" } },
    TokenCase { "a \"unclosed  quote", { "a", "unclosed  quote" } },
    TokenCase { "C:\\path\\x \\\"", { "C:\\path\\x", "\\" } },
    TokenCase { "", {} },
    TokenCase { "  \t ", {} }));
