// The query language and object paths of the WMI model, over fixed objects.
#include "platform/wmi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::wmi::findObject;
using platform::wmi::Object;
using platform::wmi::Result;
using platform::wmi::runQuery;
using platform::wmi::Value;

namespace {

// Without the C++ escapes this reads \\HOST\root\cimv2: and turns a relative object path into an
// absolute one.
const std::string kServer = "\\\\HOST\\root\\cimv2:";

// Builds one adapter row. The index must be a single decimal digit: std::stoi throws on text
// without a number, and the digit also completes the last byte of the MAC address, so "3" gives
// 02:00:00:00:00:03. DeviceID holds the index as a string and Index holds it as a number, which
// lets the queries compare both kinds.
Object adapter(const std::string& index, const std::string& name, const std::string& service, const std::string& pnp,
               int status, bool withMac)
{
    Object object("Win32_NetworkAdapter");
    const std::string relative = "Win32_NetworkAdapter.DeviceID=\"" + index + "\"";
    object.set("__CLASS", Value::string("Win32_NetworkAdapter"));
    object.set("__RELPATH", Value::string(relative));
    object.set("__PATH", Value::string(kServer + relative));
    object.set("DeviceID", Value::string(index));
    object.set("Index", Value::number(std::stoi(index)));
    object.set("Name", Value::string(name));
    object.set("ServiceName", Value::string(service));
    object.set("PNPDeviceID", Value::string(pnp));
    object.set("NetConnectionStatus", Value::number(status));
    // Derived from the status: only status 0 counts as disabled, which is veth0 alone in the rows
    // below.
    object.set("NetEnabled", Value::flag(status != 0));
    // A missing address is a null value, not an absent property. IS NULL needs the property to
    // exist, because a query that names an unknown property is refused.
    object.set("MACAddress", withMac ? Value::string("02:00:00:00:00:0" + index) : Value::null());
    return object;
}

// Builds one configuration row. It has no Name, so query() would report it by its path. The key in
// the path stands without quotes because Index is a number, unlike the quoted DeviceID of an
// adapter.
Object configuration(const std::string& index, const std::vector<std::string>& dns)
{
    Object object("Win32_NetworkAdapterConfiguration");
    const std::string relative = "Win32_NetworkAdapterConfiguration.Index=" + index;
    object.set("__PATH", Value::string(kServer + relative));
    object.set("Index", Value::number(std::stoi(index)));
    object.set("IPEnabled", Value::flag(true));
    object.set("SettingID", Value::string("{GUID-" + index + "}"));
    object.set("DNSServerSearchOrder", dns.empty() ? Value::null() : Value::stringArray(dns));
    return object;
}

// Builds the association between the adapter and the configuration with the same index. Element
// and Setting hold absolute paths, and both are also keys inside __PATH, where quotePathValue
// wraps them in quotes and puts a backslash before every inner backslash and quote. For index 4
// the element's ending DeviceID="4" becomes DeviceID=\"4\" there.
Object setting(const std::string& index)
{
    Object object("Win32_NetworkAdapterSetting");
    const std::string element = kServer + "Win32_NetworkAdapter.DeviceID=\"" + index + "\"";
    const std::string config = kServer + "Win32_NetworkAdapterConfiguration.Index=" + index;
    object.set("__PATH", Value::string(kServer + "Win32_NetworkAdapterSetting.Element="
                                       + platform::wmi::quotePathValue(element)
                                       + ",Setting=" + platform::wmi::quotePathValue(config)));
    object.set("Element", Value::string(element));
    object.set("Setting", Value::string(config));
    return object;
}

// Supplies the objects of one class to runQuery and findObject. Names are compared exactly, so the
// lower-case class names in the tables find their objects only because the model passes on the
// proper spelling.
std::vector<Object> source(const std::string& className)
{
    if (className == "Win32_NetworkAdapter")
        return {
            // The rows differ in service, bus, status and MAC address so that each filter picks
            // its own set. dummy0 is the one the guard's query must leave out. A change here
            // shifts the expected names in the tables.
            adapter("3", "tap0", "tap0901", "ROOT\\NET\\0003", 2, true),
            adapter("4", "eth0", "e1000e", "PCI\\VEN_8086&DEV_15BB\\0000:00:1F.6", 7, true),
            adapter("5", "dummy0", "dummy", "ROOT\\NET\\0005", 2, false),
            adapter("6", "tun0", "Wintun", "ROOT\\NET\\0006", 2, false),
            adapter("7", "veth0", "veth", "ROOT\\VMS_MP\\0007", 0, true),
            adapter("8", "usb0", "cdc_ether", "USB\\VID_0BDA&PID_8153\\1-2:1.0", 9, true),
        };
    if (className == "Win32_NetworkAdapterConfiguration")
        return { configuration("3", {}), configuration("4", { "192.0.2.53", "192.0.2.54" }) };
    if (className == "Win32_NetworkAdapterSetting")
        return { setting("3"), setting("4") };
    return {};
}

// The names keep the order in which the objects were delivered, so comparing them checks the order
// too.
struct Outcome {
    Result result;
    std::vector<std::string> names;
};

// Runs one query over the fixed objects and notes a label for each hit: the name if there is one,
// otherwise the path, which is how associations appear. The callback returns true to receive all
// matches.
Outcome query(const std::string& text)
{
    Outcome outcome;
    outcome.result = runQuery(text, source, [&](const Object& object) {
        const Value* name = object.get("Name");
        const Value* path = object.get("__PATH");
        outcome.names.push_back(name ? name->text : (path ? path->text : "?"));
        return true;
    });
    return outcome;
}

// One query with its expected result code and labels. Refused queries expect no labels.
struct QueryCase {
    const char* text;
    Result result;
    std::vector<std::string> names;
};

// The adapter query exactly as the guard sends it, with WQL's doubled backslashes.
const char* const kAdapterQuery =
    "SELECT * FROM Win32_NetworkAdapter WHERE ServiceName LIKE \"tap0901\" OR ServiceName LIKE \"wintun\" "
    "OR ServiceName LIKE \"Wintun\" OR PNPDeviceID LIKE \"PCI\\\\%\" OR PNPDeviceID LIKE \"USB\\\\%\" "
    "OR PNPDeviceID LIKE \"VMBUS\\\\%\" OR PNPDeviceID LIKE \"ROOT\\\\VMS_MP\\\\%\"";

// GoogleTest finds this overload through the namespace of QueryCase. Without it, a failing case
// would be printed as the raw bytes of the struct.
void PrintTo(const QueryCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
}

class QueryTable : public testing::TestWithParam<QueryCase> {};

// The names are compared for refused queries as well, so one that delivers objects before it fails
// would be noticed.
TEST_P(QueryTable, AnswersAsWmiWould)
{
    const QueryCase& c = GetParam();
    const Outcome outcome = query(c.text);
    EXPECT_EQ(outcome.result, c.result) << c.text;
    EXPECT_EQ(outcome.names, c.names) << c.text;
}

constexpr Result kOk = platform::wmi::kOk;
constexpr Result kBadQuery = platform::wmi::kInvalidQuery;
constexpr Result kBadClass = platform::wmi::kInvalidClass;

// In the guard's query tap0 and tun0 match by service, eth0, usb0 and veth0 by the start of their
// device ID; ROOT\NET\0005 of dummy0 matches nothing. Literals are converted to the property's
// type: Index <> '3' drops row 3, so Index < 5 leaves only eth0, and DeviceID = 6 finds the string
// "6". In LIKE, "_" is one character and brackets are a set: "[st]a[a-z]%" fits tap0 as t, a, p
// and the rest, and NOT LIKE "[^e]%" leaves names starting with e. Trailing text, an open quote or
// an unknown property makes the whole query invalid.
INSTANTIATE_TEST_SUITE_P(Wql, QueryTable, testing::Values(
    QueryCase { kAdapterQuery, kOk, { "tap0", "eth0", "tun0", "veth0", "usb0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter", kOk, { "tap0", "eth0", "dummy0", "tun0", "veth0", "usb0" } },
    QueryCase { "select name from win32_networkadapter where servicename = 'TAP0901'", kOk, { "tap0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE NetConnectionStatus = 2", kOk, { "tap0", "dummy0", "tun0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE NetConnectionStatus >= 7 AND NOT Name = \"usb0\"", kOk, { "eth0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE NOT (NetConnectionStatus = 2 OR NetConnectionStatus = 9)", kOk, { "eth0", "veth0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Index < 5 AND Index <> '3'", kOk, { "eth0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Name LIKE \"t_p0\"", kOk, { "tap0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Name LIKE \"[st]a[a-z]%\"", kOk, { "tap0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Name NOT LIKE \"[^e]%\"", kOk, { "eth0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE MACAddress IS NULL", kOk, { "dummy0", "tun0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE MACAddress IS NOT NULL AND NetEnabled = FALSE", kOk, { "veth0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE DeviceID = 6", kOk, { "tun0" } },
    QueryCase { "SELECT * FROM Win32_NetworkAdapterSetting WHERE Element = "
                "\"\\\\\\\\HOST\\\\root\\\\cimv2:Win32_NetworkAdapter.DeviceID=\\\"4\\\"\"",
                kOk, { "\\\\HOST\\root\\cimv2:Win32_NetworkAdapterSetting.Element="
                       "\"\\\\\\\\HOST\\\\root\\\\cimv2:Win32_NetworkAdapter.DeviceID=\\\"4\\\"\","
                       "Setting=\"\\\\\\\\HOST\\\\root\\\\cimv2:Win32_NetworkAdapterConfiguration.Index=4\"" } },
    QueryCase { "SELECT FROM Win32_NetworkAdapter", kBadQuery, {} },
    QueryCase { "DELETE FROM Win32_NetworkAdapter", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Name = \"tap0", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Name = \"tap0\" garbage", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE Name LIKE 3", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE (Name = \"tap0\"", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter WHERE NoSuchProperty = 1", kBadQuery, {} },
    QueryCase { "SELECT NoSuchProperty FROM Win32_NetworkAdapter", kBadQuery, {} },
    QueryCase { "SELECT * FROM Win32_Process", kBadClass, {} },
    QueryCase { "SELECT * FROM Win32_NetworkAdapter; SELECT * FROM Win32_Process", kBadQuery, {} }));

// The filter uses DeviceID, which is not selected, so conditions must be checked before the
// properties are cut down. __PATH survives the cut, which keeps the object addressable.
TEST(Wql, ProjectionKeepsTheNamedAndTheSystemProperties)
{
    std::vector<Object> found;
    ASSERT_EQ(runQuery("SELECT Name FROM Win32_NetworkAdapter WHERE DeviceID = \"3\"", source,
                       [&](const Object& o) { found.push_back(o); return true; }), kOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].get("Name"), nullptr);
    EXPECT_NE(found[0].get("__PATH"), nullptr);
    EXPECT_EQ(found[0].get("ServiceName"), nullptr);
}

TEST(Wql, CallbackThatReturnsFalseStopsTheEnumeration)
{
    int calls = 0;
    // The first call raises the counter to 1, and 1 < 1 is false, so the enumeration ends there.
    // Stopping early still counts as success.
    EXPECT_EQ(runQuery("SELECT * FROM Win32_NetworkAdapter", source, [&](const Object&) { return ++calls < 1; }), kOk);
    EXPECT_EQ(calls, 1);
}

// One object path with the expected code. The last field is compared only when the lookup
// succeeds.
struct PathCase {
    const char* path;
    Result result;
    const char* settingId; // of the configuration found, or the class/adapter name
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.path));
}

class PathTable : public testing::TestWithParam<PathCase> {};

TEST_P(PathTable, FindsTheObjectItNames)
{
    const PathCase& c = GetParam();
    Object found;
    EXPECT_EQ(findObject(c.path, source, found), c.result) << c.path;
    if (c.result == kOk) {
        const Value* id = found.get("SettingID");
        const Value* name = found.get("Name");
        const Value* setting = found.get("Setting");
        // Each class in the source has exactly one of these three properties, so the first one
        // present identifies the object. The text members make the whole expression a std::string,
        // so contents are compared and not pointers.
        EXPECT_EQ(id ? id->text : name ? name->text : setting ? setting->text : "", c.settingId);
    }
}

// A path may carry server and namespace, the namespace alone, or neither, in any letter case, and
// "." stands for the local server. Index=99 is well formed but matches no row, hence kNotFound,
// while a foreign namespace, an open quote or a key the class lacks makes the path itself invalid.
// The association is named by both of its keys.
INSTANTIATE_TEST_SUITE_P(Paths, PathTable, testing::Values(
    PathCase { "\\\\HOST\\root\\cimv2:Win32_NetworkAdapterConfiguration.Index=4", kOk, "{GUID-4}" },
    PathCase { "\\\\.\\ROOT\\CIMV2:win32_networkadapterconfiguration.index=3", kOk, "{GUID-3}" },
    PathCase { "Win32_NetworkAdapter.DeviceID=\"6\"", kOk, "tun0" },
    PathCase { "root\\cimv2:Win32_NetworkAdapter.DeviceID=\"6\"", kOk, "tun0" },
    PathCase { "Win32_NetworkAdapterSetting.Element=\"\\\\\\\\HOST\\\\root\\\\cimv2:Win32_NetworkAdapter.DeviceID=\\\"3\\\"\","
               "Setting=\"\\\\\\\\HOST\\\\root\\\\cimv2:Win32_NetworkAdapterConfiguration.Index=3\"",
               kOk, "\\\\HOST\\root\\cimv2:Win32_NetworkAdapterConfiguration.Index=3" },
    PathCase { "Win32_NetworkAdapterConfiguration.Index=99", platform::wmi::kNotFound, "" },
    PathCase { "Win32_Process.Handle=\"1\"", kBadClass, "" },
    PathCase { "\\\\HOST\\root\\other:Win32_NetworkAdapter.DeviceID=\"3\"", platform::wmi::kInvalidObjectPath, "" },
    PathCase { "Win32_NetworkAdapter.DeviceID=\"3", platform::wmi::kInvalidObjectPath, "" },
    PathCase { "Win32_NetworkAdapter.NoSuchKey=1", platform::wmi::kInvalidObjectPath, "" },
    PathCase { "no path at all", platform::wmi::kInvalidObjectPath, "" }));

} // namespace
