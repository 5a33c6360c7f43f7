/*
 * Checks the steps that lead to an update: finding the offered version in the repository's XML
 * text, reading it as four numbers, comparing it with the installed one, and building the
 * repository address. It also covers the tool's path and the verification key. The address and key
 * tests store deployment values through setDeployment and then read them back through the code
 * under test, so the write has to come first in each round.
 */
#include "app/updater.h"

#include "platform/system_paths.h"
#include "vaxo/deployment.h"

#include <QSettings>
#include <QSysInfo>

#include <gtest/gtest.h>

using Vaxon::Updater;

TEST(Updater, VersionIsTheTextOfTheFirstVersionElement)
{
    struct Case {
        const char* text;
        const char* version;
    };
    // The element name has to match in full, so ApplicationVersion is skipped although it ends in
    // the same word. Of two elements the first wins, and a missing closing tag gives an empty
    // text, not the rest of the input.
    const Case cases[] = {
        { "<Updates><PackageUpdate><Version>2.0.1.1</Version></PackageUpdate></Updates>", "2.0.1.1" },
        { "<Version>1</Version><Version>2</Version>", "1" },
        { "<ApplicationVersion>9.9.9.9</ApplicationVersion><Version>2.0</Version>", "2.0" },
        { "<Version></Version>", "" },
        { "<Updates/>", "" },
        { "", "" },
        { "<Version>2.0.1.1", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::extractVersion(QString::fromUtf8(c.text)), QString::fromUtf8(c.version)) << c.text;
}

TEST(Updater, VersionsReadFourNumbersEachAfterOneSeparator)
{
    struct Case {
        const char* text;
        Updater::Version version;
    };
    // Reading stops where no number follows a separator, and the remaining places stay 0: in
    // "2..1.1" the second dot stands where a digit is due, which gives 2.0.0.0. Any of the shown
    // characters separates, a fifth number is ignored, and a leading space is tolerated but a
    // leading minus is not. A number too large for an int is held at 2147483647, and reading goes
    // on with the next.
    const Case cases[] = {
        { "2.0.0.4203", { 2, 0, 0, 4203 } },
        { "2.1", { 2, 1, 0, 0 } },
        { "2-0_1 7", { 2, 0, 1, 7 } },
        { "2.0.0.4203.9", { 2, 0, 0, 4203 } },
        { "2..1.1", { 2, 0, 0, 0 } },
        { "x.1.1.1", { 0, 0, 0, 0 } },
        { "-1.2.3.4", { 0, 0, 0, 0 } },
        { " 3.4", { 3, 4, 0, 0 } },
        { "99999999999.1", { 2147483647, 1, 0, 0 } },
        { "", { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::parseVersion(QString::fromUtf8(c.text)), c.version) << c.text;
}

TEST(Updater, VersionsCompareNumberByNumber)
{
    struct Case {
        const char* installed;
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        { "2.0.0.4203", "2.0.1.1", true },  { "2.0.0.4203", "2.0.0.4203", false },
        { "2.0.0.4203", "1.9.9.9999", false }, { "2.0.0.4203", "2.1", true },
        { "2.0.0.4203", "2.0.0.4204", true }, { "2.0.0.4203", "10.0.0.0", true },
        { "2.0.0.10", "2.0.0.9", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::versionLess(Updater::parseVersion(QString::fromUtf8(c.installed)),
                                       Updater::parseVersion(QString::fromUtf8(c.offered))),
                  c.newer)
                << c.installed << " " << c.offered;
}

TEST(Updater, MaintenanceToolLiesInTheProgramFolder)
{
    EXPECT_EQ(Updater().maintenanceToolPath(),
              QString::fromStdString(platform::programDirectory()) + QStringLiteral("/VAXOUninstaller"));
}

namespace {

// Stores one value in the Deployment group, replacing the previous one. It is written out when the
// settings object goes at the end of the function.
void setDeployment(const char* key, const QString& value)
{
    QSettings settings(QString::fromLatin1(Vaxon::Vaxo::Deployment::kOrganization),
                       QString::fromLatin1(Vaxon::Vaxo::Deployment::kApplication));
    settings.setValue(QStringLiteral("Deployment/") + QLatin1String(key), value);
}

} // namespace

TEST(Updater, RepositoryLiesBelowTheUpdateBaseAddressByChannel)
{
    struct Case {
        const char* base;
        const char* used;
    };
    // All trailing slashes are cut, so that joining the path does not double them. A base address
    // that is refused, for lack of https or because it carries a query, counts as empty, and the
    // result is then the bare path starting with /client.
    const Case cases[] = {
        { "https://updates.vaxo.test", "https://updates.vaxo.test" },
        { "https://files.vaxo.test/vaxo//", "https://files.vaxo.test/vaxo" },
        { "http://updates.vaxo.test", "" },
        { "https://updates.vaxo.test/?channel=x", "" },
        { "updates.vaxo.test", "" },
    };
    // Any processor architecture other than x86_64 is expected under x32.
    const QString system = QStringLiteral("/client/new-updates/linux/")
        + (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64") ? "x64" : "x32");
    for (const Case& c : cases) {
        setDeployment("updateBaseAddress", QString::fromUtf8(c.base));
        const QString used = QString::fromUtf8(c.used);
        EXPECT_EQ(Updater().repositoryUrl(false), used + system + "/release/repo") << c.base;
        EXPECT_EQ(Updater().repositoryUrl(true), used + system + "/testers/repo") << c.base;
    }
}

TEST(Updater, OnlyAP256KeyInHexadecimalDerFormIsHandedToTheTool)
{
    // 54 leading digits and 128 filler digits make 182, that is 91 bytes of two digits each.
    const QString key = QStringLiteral("3059301306072a8648ce3d020106082a8648ce3d03010703420004")
        + QString(QLatin1Char('a')).repeated(128);
    ASSERT_EQ(key.size(), 182);
    struct Case {
        QString value;
        bool accepted;
    };
    // Each refused value breaks one rule: capital letters, two digits too few, two too many, or
    // the right length with a last character that is not hexadecimal. Refusal shows as an empty
    // key, the same as when none is stored.
    const Case cases[] = {
        { key, true },
        { key.toUpper(), false },
        { key.left(180), false },
        { key + QStringLiteral("00"), false },
        { key.left(181) + QLatin1Char('g'), false },
        { QString(), false },
    };
    for (const Case& c : cases) {
        setDeployment("repositoryVerificationKey", c.value);
        EXPECT_EQ(Vaxon::Vaxo::Deployment::repositoryVerificationKey(), c.accepted ? c.value : QString()) << c.value.toStdString();
    }
}
