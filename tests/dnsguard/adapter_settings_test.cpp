// The adapter settings text of the DNS-leak guard.
#include "vaxo/dnskeeper_win/dnskeeper.h"

#include <gtest/gtest.h>

using Vaxon::Vaxo::DnsKeeper;

namespace {

// Pins down the text form of adapter settings: one record with its ID, NAME, IPV4 and IPV6 fields,
// and a list of records joined into one string. The expected strings are spelled out in full, so a
// change of field order, separator or empty-list handling fails here.
const QString kPath = QStringLiteral("\\\\HOST\\root\\cimv2:Win32_NetworkAdapter.DeviceID=\"3\"");

TEST(AdapterSettingsText, FieldsInOrderAndAutomaticListsEmpty)
{
    // The two flags mark the IPv4 and the IPv6 list as automatic, in that order.
    DnsKeeper::AdapterSettings staticV4(QStringLiteral("{A}"), kPath, false, true);
    staticV4.ipv4 = QStringList { QStringLiteral("192.0.2.53"), QStringLiteral("192.0.2.54") };
    // The object path keeps its backslashes and double quotes.
    EXPECT_EQ(staticV4.serialize(), QStringLiteral("ID={A};NAME=") + kPath + QStringLiteral(";IPV4=192.0.2.53,192.0.2.54;IPV6="));
    EXPECT_EQ(DnsKeeper::AdapterSettings(QStringLiteral("{B}"), QStringLiteral("p"), true, true).serialize(),
              QStringLiteral("ID={B};NAME=p;IPV4=;IPV6="));
}

TEST(AdapterSettingsText, RecordsJoinedWithOneHash)
{
    DnsKeeper::AdapterSettings first(QStringLiteral("{A}"), QStringLiteral("a"), true, false);
    first.ipv6 = QStringList { QStringLiteral("fd00:0000:0000:0000:0000:0000:0000:0053") };
    const DnsKeeper::AdapterSettings second(QStringLiteral("{B}"), QStringLiteral("b"), true, true);
    EXPECT_EQ(DnsKeeper::serializeAdapters({ first, second }),
              QStringLiteral("ID={A};NAME=a;IPV4=;IPV6=fd00:0000:0000:0000:0000:0000:0000:0053#ID={B};NAME=b;IPV4=;IPV6="));
    // No records give an empty string, without a stray separator.
    EXPECT_EQ(DnsKeeper::serializeAdapters({}), QString());
}

} // namespace
