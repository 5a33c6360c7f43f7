/*
 * Draws 200 random host names and checks each one's shape: a label of 15 characters from the leak
 * test alphabet, followed by the given domain.
 */
#include "utils/constants.h"
#include "utils/host.h"

#include <QSet>

#include <gtest/gtest.h>

using Vaxon::Host;

TEST(Host, RandomNamesAreFifteenAlphabetCharactersUnderTheDomain)
{
    const QString alphabet = QString::fromLatin1(Vaxon::Utils::leakTestAlphabet);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString name = Host::randomHostName(QStringLiteral("leak.example"));
        ASSERT_TRUE(name.endsWith(QLatin1String(".leak.example"))) << name.toStdString();
        const QString label = name.section(QLatin1Char('.'), 0, 0);
        ASSERT_EQ(label.size(), 15) << name.toStdString();
        for (const QChar c : label)
            ASSERT_TRUE(alphabet.contains(c)) << name.toStdString();
        // Checked apart from the alphabet, because the test above would still pass if a p were
        // added there.
        EXPECT_FALSE(label.contains(QLatin1Char('p'))) << name.toStdString();
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 200);
}
