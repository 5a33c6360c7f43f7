/*
 * Answers WMI queries and object lookups from the machine's network links, resolver servers and
 * firewall managers. Service::connect settles on one of two namespaces; execQuery and getObject
 * then make a new snapshot for each call and hand runQuery or findObject a callback that fetches a
 * class's objects from it. In the CIMV2 namespace one read of the links yields three objects a
 * link: adapter, configuration, and the setting that joins them by path. A failed read gives no
 * objects and is kept in the snapshot's status, so that status has to be read after the query has
 * run.
 */
#include "platform/wmi.h"

#include "platform/com.h"
#include "platform/resolver_config.h"

#include "firewall_facts.h"
#include "network_facts.h"

#include <linux/if.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace platform::wmi {

namespace {

constexpr const char* kAdapterClass = "Win32_NetworkAdapter";
constexpr const char* kConfigurationClass = "Win32_NetworkAdapterConfiguration";
constexpr const char* kSettingClass = "Win32_NetworkAdapterSetting";
constexpr const char* kFirewallProductClass = "FirewallProduct";

// The names match what Snapshot::add and setSystemProperties set on an adapter, so a property
// added there belongs here too. The list is static because classProperties hands out its address.
const std::vector<std::string>& adapterProperties()
{
    static const std::vector<std::string> names = {
        "__CLASS", "__PATH", "__RELPATH", "__SERVER", "__NAMESPACE", "Caption", "Description", "DeviceID",
        "GUID", "Index", "InterfaceIndex", "MACAddress", "Name", "NetConnectionID", "NetConnectionStatus",
        "NetEnabled", "PhysicalAdapter", "PNPDeviceID", "ServiceName",
    };
    return names;
}

const std::vector<std::string>& configurationProperties()
{
    static const std::vector<std::string> names = {
        "__CLASS", "__PATH", "__RELPATH", "__SERVER", "__NAMESPACE", "Caption", "Description",
        "DNSServerSearchOrder", "Index", "InterfaceIndex", "IPAddress", "IPEnabled", "MACAddress",
        "ServiceName", "SettingID",
    };
    return names;
}

const std::vector<std::string>& settingProperties()
{
    static const std::vector<std::string> names = {
        "__CLASS", "__PATH", "__RELPATH", "__SERVER", "__NAMESPACE", "Element", "Setting",
    };
    return names;
}

const std::vector<std::string>& firewallProductProperties()
{
    static const std::vector<std::string> names = {
        "__CLASS", "__PATH", "__RELPATH", "__SERVER", "__NAMESPACE", "displayName", "pathToSignedProductExe",
        "pathToSignedReportingExe", "productState",
    };
    return names;
}

// Compares without regard to case. The sizes are compared first, as std::equal would otherwise
// read past a shorter b, and the casts are needed because std::tolower is undefined for negative
// char values.
bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isCimv2(std::string_view nameSpace)
{
    return sameText(nameSpace, kCimv2Namespace);
}

bool isSecurityCenter(std::string_view nameSpace)
{
    return sameText(nameSpace, kSecurityCenter2Namespace);
}

// Only a six-byte address has a text; any other length, such as none at all, gives an empty
// string, which Snapshot::add turns into a null MACAddress.
std::string macText(const std::vector<std::uint8_t>& address)
{
    if (address.size() != 6)
        return {};
    // Six pairs of digits, five colons and the closing zero: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return text;
}

// Windows' connection status of an adapter, from the link's state.
int connectionStatus(const facts::NetworkLink& link)
{
    if (!(link.flags & IFF_UP))
        return 0; // disconnected (disabled)
    // The operational state counts only for a link that is administratively up; a disabled one has
    // already been answered with 0.
    switch (link.operState) {
    case IF_OPER_UP:
        return 2;
    case IF_OPER_DORMANT:
        return 1; // connecting
    case IF_OPER_DOWN:
    case IF_OPER_LOWERLAYERDOWN:
    case IF_OPER_NOTPRESENT:
        return 7; // media disconnected
    default:
        // tun devices never leave "unknown"; a running one is connected.
        return (link.flags & IFF_LOWER_UP) || (link.flags & IFF_RUNNING) ? 2 : 7;
    }
}

// Needs an object that already has its class name. With server "HOST" and relative path
// "Win32_NetworkAdapterConfiguration.Index=3", __PATH becomes two backslashes, HOST, a backslash,
// the namespace, a colon and that relative path. Snapshot::add reads __PATH back to link its
// objects.
void setSystemProperties(Object& object, const std::string& server, const std::string& relativePath,
                         const char* nameSpace = kCimv2Namespace)
{
    object.set("__CLASS", Value::string(object.className()));
    object.set("__RELPATH", Value::string(relativePath));
    object.set("__PATH", Value::string("\\\\" + server + "\\" + nameSpace + ":" + relativePath));
    object.set("__SERVER", Value::string(server));
    object.set("__NAMESPACE", Value::string(nameSpace));
}

// An empty list is reported as null, not as an array without elements.
Value stringsOrNull(const std::vector<std::string>& values)
{
    return values.empty() ? Value::null() : Value::stringArray(values);
}

// The objects of one class, from one look at the system.
class Snapshot {
public:
    // Loads before it looks at the class name, so even an unknown class, which gets an empty list,
    // leaves a status that tells whether the links could be read. The lists are returned as copies
    // and stay in place for a further call.
    std::vector<Object> objects(const std::string& className)
    {
        load();
        if (sameText(className, kAdapterClass))
            return m_adapters;
        if (sameText(className, kConfigurationClass))
            return m_configurations;
        if (sameText(className, kSettingClass))
            return m_settings;
        return {};
    }

    // Says kOk until objects() has been called once, so it means something only after the query.
    Result status() const { return m_status; }

private:
    void load()
    {
        if (m_loaded)
            return;
        // Set before the read, so that a failure is not tried again: later calls get empty lists
        // and the same kFailed.
        m_loaded = true;
        std::vector<facts::NetworkLink> links;
        if (facts::listNetworkLinks(links) != 0) {
            m_status = kFailed;
            return;
        }
        ResolverServers servers;
        readResolverServers(servers); // unreadable: no servers, as the resolver sees it
        // Asked once for all links, so that the paths of one snapshot agree on the server.
        const std::string server = facts::computerName();
        for (const facts::NetworkLink& link : links)
            add(link, server, servers);
    }

    // Builds the three objects of one link. The interface index is the key of both the adapter and
    // the configuration, and the setting refers to the two by their full paths.
    void add(const facts::NetworkLink& link, const std::string& server, const ResolverServers& servers)
    {
        const std::string index = std::to_string(link.index);
        const std::string mac = macText(link.hardwareAddress);
        const bool enabled = (link.flags & IFF_UP) != 0;
        char caption[32];
        // Index 3 gives "[00000003] ", so the caption of eth0 reads "[00000003] eth0". Even a
        // ten-digit index fits the buffer.
        std::snprintf(caption, sizeof caption, "[%08u] ", link.index);

        Object adapter(kAdapterClass);
        setSystemProperties(adapter, server, std::string(kAdapterClass) + ".DeviceID=" + quotePathValue(index));
        adapter.set("Caption", Value::string(caption + link.name));
        adapter.set("Description", Value::string(link.name));
        adapter.set("DeviceID", Value::string(index));
        adapter.set("GUID", Value::string(link.instanceId));
        adapter.set("Index", Value::number(link.index));
        adapter.set("InterfaceIndex", Value::number(link.index));
        adapter.set("MACAddress", mac.empty() ? Value::null() : Value::string(mac));
        adapter.set("Name", Value::string(link.name));
        adapter.set("NetConnectionID", Value::string(link.name));
        adapter.set("NetConnectionStatus", Value::number(connectionStatus(link)));
        adapter.set("NetEnabled", Value::flag(enabled));
        adapter.set("PhysicalAdapter", Value::flag(link.physical));
        adapter.set("PNPDeviceID", Value::string(link.pnpDeviceId));
        adapter.set("ServiceName", Value::string(link.serviceName));

        Object configuration(kConfigurationClass);
        // Index is a number, so its key stands without quoting, unlike the text key DeviceID
        // above.
        setSystemProperties(configuration, server, std::string(kConfigurationClass) + ".Index=" + index);
        configuration.set("Caption", Value::string(caption + link.name));
        configuration.set("Description", Value::string(link.name));
        // The resolver's list belongs to the machine, so every enabled adapter uses it.
        configuration.set("DNSServerSearchOrder", enabled ? stringsOrNull(servers.ipv4) : Value::null());
        configuration.set("Index", Value::number(link.index));
        configuration.set("InterfaceIndex", Value::number(link.index));
        // IPv4 addresses come first, then IPv6. A disabled adapter reports null even if addresses
        // are still assigned to it.
        std::vector<std::string> addresses = link.ipv4Addresses;
        addresses.insert(addresses.end(), link.ipv6Addresses.begin(), link.ipv6Addresses.end());
        configuration.set("IPAddress", enabled ? stringsOrNull(addresses) : Value::null());
        configuration.set("IPEnabled", Value::flag(enabled));
        configuration.set("MACAddress", mac.empty() ? Value::null() : Value::string(mac));
        configuration.set("ServiceName", Value::string(link.serviceName));
        configuration.set("SettingID", Value::string(link.instanceId));

        // The results of get are used unchecked, which relies on setSystemProperties having set
        // __PATH on both objects. The texts are copied here, before the objects are moved away
        // below.
        const std::string adapterPath = adapter.get("__PATH")->text;
        const std::string configurationPath = configuration.get("__PATH")->text;
        Object setting(kSettingClass);
        setSystemProperties(setting, server, std::string(kSettingClass) + ".Element=" + quotePathValue(adapterPath)
                                                 + ",Setting=" + quotePathValue(configurationPath));
        setting.set("Element", Value::string(adapterPath));
        setting.set("Setting", Value::string(configurationPath));

        // Pushed together, so entries at the same position in the three lists belong to the same
        // link.
        m_adapters.push_back(std::move(adapter));
        m_configurations.push_back(std::move(configuration));
        m_settings.push_back(std::move(setting));
    }

    bool m_loaded = false;
    Result m_status = kOk;
    std::vector<Object> m_adapters;
    std::vector<Object> m_configurations;
    std::vector<Object> m_settings;
};

// The security centre's firewall products, from one look at the packet filter.
class ProductSnapshot {
public:
    // Reads the firewall facts at each call for its class, where Snapshot keeps its first read.
    // Another class name gives an empty list without a read and leaves the status as it was.
    std::vector<Object> objects(const std::string& className)
    {
        if (!sameText(className, kFirewallProductClass))
            return {};
        facts::FirewallFacts found;
        if (const int error = facts::readFirewallFacts(found); error != 0) {
            // Missing rights are told apart from other failures, so a caller can see that the
            // query was refused and not that the read broke.
            m_status = error == EPERM || error == EACCES ? kAccessDenied : kFailed;
            return {};
        }
        const std::string server = facts::computerName();
        std::vector<Object> products;
        for (const facts::FirewallManager& manager : found.managers) {
            Object product(kFirewallProductClass);
            setSystemProperties(product, server,
                                std::string(kFirewallProductClass) + ".displayName=" + quotePathValue(manager.name),
                                kSecurityCenter2Namespace);
            product.set("displayName", Value::string(manager.name));
            product.set("pathToSignedProductExe", Value::string(manager.program));
            // The facts name one program a manager, so it serves for both paths.
            product.set("pathToSignedReportingExe", Value::string(manager.program));
            product.set("productState", Value::number(manager.active ? kProductStateOn : kProductStateOff));
            products.push_back(std::move(product));
        }
        return products;
    }

    Result status() const { return m_status; }

private:
    // Only a failure writes this, so a later successful read in the same snapshot does not clear
    // it.
    Result m_status = kOk;
};

} // namespace

// Gives nullptr for an unknown namespace and for a class that the namespace does not have:
// FirewallProduct is found only in the security centre, the adapter classes only in CIMV2. The
// list belongs to this code and lives as long as the program.
const std::vector<std::string>* classProperties(std::string_view nameSpace, std::string_view className)
{
    if (isSecurityCenter(nameSpace))
        return sameText(className, kFirewallProductClass) ? &firewallProductProperties() : nullptr;
    if (!isCimv2(nameSpace))
        return nullptr;
    if (sameText(className, kAdapterClass))
        return &adapterProperties();
    if (sameText(className, kConfigurationClass))
        return &configurationProperties();
    if (sameText(className, kSettingClass))
        return &settingProperties();
    return nullptr;
}

const std::vector<std::string>* classProperties(std::string_view className)
{
    return classProperties(kCimv2Namespace, className);
}

// Turns any spelling into the one used here, so "win32_networkadapter" gives
// "Win32_NetworkAdapter". An empty string means that the class is not in that namespace.
std::string canonicalClassName(std::string_view nameSpace, std::string_view className)
{
    if (isSecurityCenter(nameSpace))
        return sameText(className, kFirewallProductClass) ? kFirewallProductClass : std::string();
    if (!isCimv2(nameSpace))
        return {};
    for (const char* name : { kAdapterClass, kConfigurationClass, kSettingClass })
        if (sameText(className, name))
            return name;
    return {};
}

std::string canonicalClassName(std::string_view className)
{
    return canonicalClassName(kCimv2Namespace, className);
}

// The thread's COM state is checked before the namespace, so an uninitialized thread gets
// kNotInitialized whatever it asks for. On failure the caller's service is left untouched.
Result Service::connect(std::string_view nameSpace, std::unique_ptr<Service>& service)
{
    if (!com::initializedOnThisThread())
        return com::kNotInitialized;
    if (!isCimv2(nameSpace) && !isSecurityCenter(nameSpace))
        return kInvalidNamespace;
    service = std::make_unique<Service>();
    // Keeps the constant's spelling, not the caller's, so objects and later comparisons see one
    // form.
    service->m_nameSpace = isCimv2(nameSpace) ? kCimv2Namespace : kSecurityCenter2Namespace;
    return kOk;
}

// Checks the thread, then the language, and only then runs the query. The snapshot lives for this
// one call, so each query sees the system afresh.
Result Service::execQuery(std::string_view language, std::string_view query,
                          const std::function<bool(const Object&)>& each) const
{
    if (!com::initializedOnThisThread())
        return com::kNotInitialized;
    if (!sameText(language, "WQL"))
        return kInvalidQueryType;
    if (isSecurityCenter(m_nameSpace)) {
        // A failed read of the packet filter hands out no object and fails the query.
        ProductSnapshot snapshot;
        const Result result = runQuery(m_nameSpace, query, [&](const std::string& c) { return snapshot.objects(c); }, each);
        return result == kOk ? snapshot.status() : result;
    }
    Snapshot snapshot;
    const Result result = runQuery(m_nameSpace, query, [&](const std::string& c) { return snapshot.objects(c); }, each);
    // An error of the query itself comes first; the snapshot's status matters only when the query
    // ran well, and then turns an empty result from a failed read into an error.
    return result == kOk ? snapshot.status() : result;
}

// The order is the reverse of execQuery: a failed read wins over findObject's result, since a
// lookup among no objects says nothing about whether the object exists.
Result Service::getObject(std::string_view path, Object& object) const
{
    if (!com::initializedOnThisThread())
        return com::kNotInitialized;
    if (isSecurityCenter(m_nameSpace)) {
        ProductSnapshot snapshot;
        const Result result = findObject(m_nameSpace, path, [&](const std::string& c) { return snapshot.objects(c); }, object);
        return snapshot.status() != kOk ? snapshot.status() : result;
    }
    Snapshot snapshot;
    const Result result = findObject(m_nameSpace, path, [&](const std::string& c) { return snapshot.objects(c); }, object);
    return snapshot.status() != kOk ? snapshot.status() : result;
}

} // namespace platform::wmi
