/*
 * Checks two pure text functions of the controller side: shippedDriverVersion, which picks a
 * version out of driver information text, and isValidIPv4, which decides whether a gateway string
 * is acceptable. Both tests walk a table and print the input of a failing row. No driver, file or
 * network is touched.
 */
#include <gtest/gtest.h>

#include "utils/utils.h"

#include <QString>
#include <QTextStream>

#include "commands.h"
#include "tapconnection.h"

using Vaxon::Utils::isValidIPv4;
using Vaxon::Controller::TapConnection;

namespace {

QString versionOf(QString text)
{
    // QTextStream takes a pointer to a modifiable QString, hence the by-value parameter: the
    // stream reads this function's own copy, which outlives it.
    QTextStream stream(&text);
    return TapConnection::shippedDriverVersion(stream);
}

} // namespace

TEST(ShippedDriverVersion, TakesTheFirstLineThatSplitsIntoDateAndVersion)
{
    struct Case {
        const char* information;
        const char* version;
    };
    const Case cases[] = {
        {"[Version]\nDriverVer = 09/27/2019,9.24.2.601\n", "9.24.2.601"},
        {"DriverVer=09/27/2019,9.24.2.601", "9.24.2.601"},
        {"  DriverVer   =   09/27/2019 ,  9.24.2.601  \r\n", "9.24.2.601"},
        // A line without a date part is passed over; a later one gives the version.
        {"DriverVer = 9.0\nDriverVer = 01/01/2020,9.1\n", "9.1"},
        {"DriverVer = a,b,c\nDriverVer = x=y\nDriverVer = 01/01/2020,9.2\n", "9.2"},
        // Letter case counts, and the line must start with the word.
        {"driverver = 01/01/2020,9.3\n; DriverVer = 01/01/2020,9.4\n", ""},
        {"DriverVer = 01/01/2020,9.5\nDriverVer = 01/01/2021,9.6\n", "9.5"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionOf(QString::fromUtf8(c.information)).toStdString(), c.version) << c.information;
}

TEST(RouteGateway, AcceptsOnlyDottedIpv4)
{
    for (const char* good : {"10.0.0.1", "0.0.0.0", "255.255.255.255", "192.168.1.254"})
        EXPECT_TRUE(isValidIPv4(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "10.0.0", "10.1", "10", "10.0.0.256", "010.0.0.1", "fe80::1", "::ffff:10.0.0.1",
                            "host.example", "10.0.0.1 ", " 10.0.0.1", "10.0.0.1/24", "0x0a.0.0.1"})
        EXPECT_FALSE(isValidIPv4(QString::fromLatin1(bad))) << bad;
}
