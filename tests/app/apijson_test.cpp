/*
 * Checks which characters shownText removes from a text before it is displayed and which it must
 * leave alone. One table pairs each input with the expected text, and a single loop runs them all.
 * Controls, direction and other format characters, separators and lone surrogates vanish, while
 * runs of combining marks are cut to kCombiningMarksInRun.
 */
#include "app/apijson.h"

#include <QString>

#include <gtest/gtest.h>

using Vaxon::kCombiningMarksInRun;
using Vaxon::shownText;

namespace {

// Works in code points, so a mark outside the first plane counts as one here although it takes two
// UTF-16 units in the QString.
QString marks(int count, char32_t mark = U'\u0301')
{
    return QString::fromUcs4(std::u32string(size_t(count), mark).data(), count);
}

} // namespace

TEST(ShownText, WhatWouldActInsteadOfBeingDrawnIsDropped)
{
    struct Case {
        const char* what;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        { "plain text", QStringLiteral("Stockholm SE-LAB-001"), QStringLiteral("Stockholm SE-LAB-001") },
        { "right-to-left mark first", QStringLiteral("\u200fStockholm"), QStringLiteral("Stockholm") },
        { "Arabic letter mark first", QStringLiteral("\u061cSE-LAB-001"), QStringLiteral("SE-LAB-001") },
        { "left-to-right mark", QStringLiteral("a\u200eb"), QStringLiteral("ab") },
        { "override and isolates", QStringLiteral("\u202eNL\u2066x\u2069\u202c"), QStringLiteral("NLx") },
        { "line separator", QStringLiteral("Upper\u2028Lower"), QStringLiteral("UpperLower") },
        { "paragraph separator", QStringLiteral("Upper\u2029Lower"), QStringLiteral("UpperLower") },
        { "bell and escape", QStringLiteral("Bell\aEsc\x1b[31mred"), QStringLiteral("BellEsc[31mred") },
        { "tab, line feed, return, delete", QStringLiteral("a\tb\nc\rd\x7f"), QStringLiteral("abcd") },
        { "C1 controls", QStringLiteral("a\u0085b\u009bc"), QStringLiteral("abc") },
        { "zero widths, soft hyphen, byte-order mark", QStringLiteral("a\u200bb\u200cc\u200dd\u00ade\ufefff"),
          QStringLiteral("abcdef") },
        { "a tag character (two units)", QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("b"),
          QStringLiteral("ab") },
        { "half of a pair, alone", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") + QChar(0xdc00),
          QStringLiteral("ab") },
        { "a long run of combining marks", QStringLiteral("e") + marks(3000) + QStringLiteral("x"),
          QStringLiteral("e") + marks(kCombiningMarksInRun) + QStringLiteral("x") },
        { "marks apart from a dropped format character", QStringLiteral("a\u0301\u200d\u0301\u200d\u0301\u0301\u0301"),
          QStringLiteral("a") + marks(kCombiningMarksInRun) },
        { "each letter its own marks", QStringLiteral("a") + marks(4) + QStringLiteral("b") + marks(4),
          QStringLiteral("a") + marks(4) + QStringLiteral("b") + marks(4) },
        { "marks outside the first plane", QStringLiteral("x") + marks(10, U'\U0001D165'),
          QStringLiteral("x") + marks(kCombiningMarksInRun, U'\U0001D165') },
        { "letters of other scripts and pictures", QString::fromUtf8("Việt Nam, مرحبا, Ελλάδα, 日本, 😀, 𝔸"),
          QString::fromUtf8("Việt Nam, مرحبا, Ελλάδα, 日本, 😀, 𝔸") },
        { "spaces that are spaces", QStringLiteral("a b\u00a0c\u3000d"), QStringLiteral("a b\u00a0c\u3000d") },
        { "empty", QString(), QString() },
    };
    // The case's name is printed on failure, since the differing characters may be invisible in
    // the output.
    for (const Case& c : cases)
        EXPECT_EQ(shownText(c.text), c.shown) << c.what;
}
