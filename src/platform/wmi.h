#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The management service (WMI) in the namespaces "root\cimv2" and "root\SecurityCenter2", for
// the classes the system asks about, filled from the system's own facts: the network links and
// their addresses (rtnetlink), their bus devices (sysfs), the resolver configuration
// (resolver_config.h) and the packet filter (firewall_policy.h). Every call needs COM
// initialised on the calling thread (com.h), as on Windows.
//
// Classes of "root\cimv2" and what they hold:
//   Win32_NetworkAdapter             one per network link but loopback; key DeviceID (the
//                                    interface index); ServiceName "tap0901", "wintun" or
//                                    "WireGuard" for tunnel links; PNPDeviceID from the bus
//                                    ("PCI\...", "USB\...", "VMBUS\..."), "ROOT\VMS_MP\<n>" for
//                                    a veth link, "ROOT\NET\<n>" for other virtual links;
//                                    NetConnectionStatus 0 (link down), 2 (up with carrier),
//                                    7 (up without carrier), 1 (dormant); NetConnectionID and
//                                    Name the interface name; GUID the adapter's instance id.
//   Win32_NetworkAdapterConfiguration one per adapter; key Index (= the adapter's DeviceID);
//                                    SettingID the instance id; IPEnabled when the link is up;
//                                    IPAddress its addresses; DNSServerSearchOrder the resolver
//                                    file's IPv4 name servers (the list is the machine's, so every
//                                    enabled adapter shows it), null when none or not enabled.
//   Win32_NetworkAdapterSetting      the association: Element the adapter's path, Setting its
//                                    configuration's path.
// Class of "root\SecurityCenter2":
//   FirewallProduct                  one per firewall product beside the system's own firewall,
//                                    as the security centre lists them (firewall_policy.h); key
//                                    displayName; pathToSignedProductExe and
//                                    pathToSignedReportingExe its program; productState
//                                    kProductStateOn or kProductStateOff. Reading them needs the
//                                    rights that reading the packet filter needs (kAccessDenied).
//
namespace platform::wmi {

using Result = std::uint32_t; // HRESULT bits

constexpr Result kOk = 0;
constexpr Result kFailed = 0x80041001;            // WBEM_E_FAILED
constexpr Result kAccessDenied = 0x80041003;      // WBEM_E_ACCESS_DENIED
constexpr Result kNotFound = 0x80041002;          // WBEM_E_NOT_FOUND
constexpr Result kInvalidParameter = 0x80041008;  // WBEM_E_INVALID_PARAMETER
constexpr Result kInvalidNamespace = 0x8004100E;  // WBEM_E_INVALID_NAMESPACE
constexpr Result kInvalidClass = 0x80041010;      // WBEM_E_INVALID_CLASS
constexpr Result kInvalidQuery = 0x80041017;      // WBEM_E_INVALID_QUERY
constexpr Result kInvalidQueryType = 0x80041018;  // WBEM_E_INVALID_QUERY_TYPE
constexpr Result kInvalidObjectPath = 0x8004103A; // WBEM_E_INVALID_OBJECT_PATH

inline constexpr const char* kCimv2Namespace = "root\\cimv2";
inline constexpr const char* kSecurityCenter2Namespace = "root\\SecurityCenter2";

// productState of a FirewallProduct: the security centre's bit fields for a firewall product
// that is on and up to date, or off. Readers test the enabled bits (0x1000).
constexpr std::int64_t kProductStateOn = 0x61000;
constexpr std::int64_t kProductStateOff = 0x60000;

// One property value, in the kinds the classes above use.
struct Value {
    enum class Type { Empty, Null, Integer, Boolean, String, StringArray };
    Type type = Type::Empty;
    std::int64_t integer = 0;
    bool boolean = false;
    std::string text;
    std::vector<std::string> strings;

    static Value null();
    static Value number(std::int64_t value);
    static Value flag(bool value);
    static Value string(std::string value);
    static Value stringArray(std::vector<std::string> values);
};

// One management object: its class and its properties (system properties "__CLASS",
// "__PATH", "__RELPATH", "__SERVER", "__NAMESPACE" included).
class Object {
public:
    Object() = default;
    explicit Object(std::string className) : m_className(std::move(className)) {}

    const std::string& className() const { return m_className; }
    void set(const std::string& name, Value value);
    // The property `name` (letter case ignored); null when the object has none.
    const Value* get(std::string_view name) const;
    const std::vector<std::pair<std::string, Value>>& properties() const { return m_properties; }

private:
    std::string m_className;
    std::vector<std::pair<std::string, Value>> m_properties;
};

// The property names of a class this service knows in `nameSpace` (letter case ignored); null
// for any other class. Without a namespace: "root\cimv2".
const std::vector<std::string>* classProperties(std::string_view nameSpace, std::string_view className);
const std::vector<std::string>* classProperties(std::string_view className);
// The class's name as the service spells it ("win32_networkadapter" -> "Win32_NetworkAdapter");
// empty for a class it does not know in that namespace.
std::string canonicalClassName(std::string_view nameSpace, std::string_view className);
std::string canonicalClassName(std::string_view className);

using ObjectSource = std::function<std::vector<Object>(const std::string&)>;

// Runs `query` over the objects `source` gives for the query's class (its canonical name), in their order, handing
// each match to `each` until it returns false. The query's class and properties are checked
// against classProperties first. Exposed for tests; Service runs its queries through it.
Result runQuery(std::string_view nameSpace, std::string_view query, const ObjectSource& source,
                const std::function<bool(const Object&)>& each);
Result runQuery(std::string_view query, const ObjectSource& source, const std::function<bool(const Object&)>& each);

// The object among `objects` that an object path names ("[\\server\namespace:]Class.Key=value
// [,Key=value...]"); kInvalidObjectPath when the text is no such path, kNotFound when no object
// matches.
Result findObject(std::string_view nameSpace, std::string_view path, const ObjectSource& source, Object& found);
Result findObject(std::string_view path, const ObjectSource& source, Object& found);

// `text` as a quoted key value of an object path: backslashes and double quotes escaped.
std::string quotePathValue(std::string_view text);

class Service {
public:
    // Connects to `nameSpace` (letter case ignored); kNotInitialized (com.h) when COM is not
    // initialised on this thread, kInvalidNamespace for a namespace other than the two above.
    static Result connect(std::string_view nameSpace, std::unique_ptr<Service>& service);

    Result execQuery(std::string_view language, std::string_view query,
                     const std::function<bool(const Object&)>& each) const;
    Result getObject(std::string_view path, Object& object) const;

private:
    std::string m_nameSpace = kCimv2Namespace;
};

} // namespace platform::wmi
