// The DNS-leak guard's look at the machine: which adapters count, which DNS servers they use,
// whether a family's servers are automatic, and the forced clean-up. WMI answers the adapter
// and IPv4 questions, the registry the IPv6 and "automatic" ones.
#include "vaxo/dnskeeper_win/dnskeeper.h"

#include "vaxo/connectionsettings.h"

#include "utils/constants.h"
#include "utils/utils.h"

#include "wintoolslib/exception.h"
#include "wintoolslib/formatstring.h"
#include "wintoolslib/registry.h"
#include "wintoolslib/wmi.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>

namespace Vaxon {
namespace Vaxo {

using WinToolsLib::String;
using WinToolsLib::Os::Wmi::WbemClassObject;
using WinToolsLib::Os::Wmi::WbemServices;

namespace {

// The TAP and WinTun tunnel adapters and the physical, USB and Hyper-V adapters.
const wchar_t* const kAdapterQuery =
    L"SELECT * FROM Win32_NetworkAdapter WHERE ServiceName LIKE \"tap0901\" OR ServiceName LIKE \"wintun\" "
    L"OR ServiceName LIKE \"Wintun\" OR PNPDeviceID LIKE \"PCI\\\\%\" OR PNPDeviceID LIKE \"USB\\\\%\" "
    L"OR PNPDeviceID LIKE \"VMBUS\\\\%\" OR PNPDeviceID LIKE \"ROOT\\\\VMS_MP\\\\%\"";
// Win32_NetworkAdapterSetting links an adapter (Element) to its configuration (Setting). The path
// is placed between double quotes, so it has to go through escapeForQuery first.
const wchar_t* const kSettingQuery = L"SELECT * FROM Win32_NetworkAdapterSetting WHERE Element = \"%ls\"";
// Filled with the family key, "Tcpip" or "Tcpip6", and then the adapter's GUID in braces, so each
// adapter has one key per family.
const wchar_t* const kInterfaceKey = L"SYSTEM\\CurrentControlSet\\services\\%ls\\Parameters\\Interfaces\\%ls";
const wchar_t* const kNameServer = L"NameServer";
// Apartment-threaded, as every scan asks for.
constexpr int kApartmentThreaded = 1;

const QString kAddressSeparator = QString(QLatin1Char(Utils::kAddressSeparator));

QString text(const WinToolsLib::Com::Variant& variant)
{
    // The type is checked before the union is read, as another type's bits would be taken for a
    // pointer. A null or non-text property becomes the empty string.
    const WinToolsLib::VARIANT& raw = variant.Get();
    return raw.vt == WinToolsLib::VT_BSTR && raw.bstrVal ? QString::fromWCharArray(raw.bstrVal) : QString();
}

std::wstring wideText(const WinToolsLib::Com::Variant& variant)
{
    const WinToolsLib::VARIANT& raw = variant.Get();
    return raw.vt == WinToolsLib::VT_BSTR && raw.bstrVal ? std::wstring(raw.bstrVal) : std::wstring();
}

int number(const WinToolsLib::Com::Variant& variant)
{
    // A property without a value also reads as 0. For NetConnectionStatus that means disconnected,
    // so getAdapters keeps such an adapter while getAllNetIfList skips it.
    const WinToolsLib::VARIANT& raw = variant.Get();
    return raw.vt == WinToolsLib::VT_I4 ? raw.lVal : 0;
}

bool flag(const WinToolsLib::Com::Variant& variant)
{
    const WinToolsLib::VARIANT& raw = variant.Get();
    // Compared with VARIANT_FALSE because COM's true is -1, not 1. A missing property counts as
    // false.
    return raw.vt == WinToolsLib::VT_BOOL && raw.boolVal != WinToolsLib::VARIANT_FALSE;
}

QString fromWide(const std::wstring& wide)
{
    return QString::fromStdWString(wide);
}

QString message(const WinToolsLib::Exception& exception)
{
    return QString::fromStdWString(exception.GetText());
}

// An object path as a WQL string: backslashes doubled, then double and single quotes escaped.
String escapeForQuery(const QString& path)
{
    // Backslashes go first; done later, the ones added before quotes would be doubled as well. For
    // example \\PC\root\cimv2:Win32_NetworkAdapter.DeviceID="7" becomes
    // \\\\PC\\root\\cimv2:Win32_NetworkAdapter.DeviceID=\"7\".
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return escaped.toStdWString();
}

String interfaceKey(const QString& family, const QString& guid)
{
    return WinToolsLib::FormatString(kInterfaceKey, family.toStdWString().c_str(), guid.toStdWString().c_str());
}

// A registry string as the registry hands it out: UTF-16LE units up to the first NUL.
QString registryString(const WinToolsLib::Buffer& buffer)
{
    const auto* units = reinterpret_cast<const char16_t*>(buffer.GetData());
    // The size is in bytes, and an odd last byte is ignored. The text "1.1" with its NUL takes 8
    // bytes: count is 4 and length stops at 3. Data without a NUL ends at count, so nothing past
    // the buffer is read.
    const std::size_t count = buffer.GetSize() / 2;
    std::size_t length = 0;
    while (length < count && units[length] != 0)
        ++length;
    return QString::fromUtf16(units, static_cast<int>(length));
}

// Reads the family key's "NameServer"; throws when the key cannot be opened.
bool readNameServer(const QString& family, const QString& guid, QString& value)
{
    const auto key = WinToolsLib::Registry::Key::Open(WinToolsLib::HKEY_LOCAL_MACHINE, interfaceKey(family, guid),
                                                      WinToolsLib::KEY_READ);
    WinToolsLib::Buffer buffer;
    // False means there is no value to hand out, and the caller's text is untouched; true can
    // still come with an empty text. isAutoDns depends on that difference.
    if (!key.QueryValue(kNameServer, WinToolsLib::REG_SZ, buffer))
        return false;
    value = registryString(buffer);
    return true;
}

QStringList splitAddresses(const QString& value)
{
    // An empty value gives a list with one empty entry, not an empty list, so callers test for
    // emptiness first or skip empty parts.
    if (!value.contains(kAddressSeparator))
        return { value };
    return value.split(kAddressSeparator);
}

void removeAdjacentDuplicates(QStringList& list)
{
    // std::unique compares neighbours only: {A, A, B} becomes {A, B}, but {A, B, A} stays unless
    // the list was sorted.
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

} // namespace

void DnsKeeper::getAdapters(const std::function<void(const AdapterList&)>& completion)
{
    // Collects paths and connection names alone; the configuration details come later from
    // lookupSettings. Disconnected adapters are kept here and drop out there if their IP is not
    // enabled.
    AdapterList adapters;
    try {
        // COM is initialised per thread, and scans run on the worker as well as on the keeper's
        // thread, so each scan does it for itself. Declared before the services, it is released
        // after them.
        WinToolsLib::Com::Initializer com(kApartmentThreaded);
        WbemServices services;
        services.ExecQuery(kAdapterQuery, [&](WbemClassObject& row) -> WinToolsLib::Bool {
            const QString name = text(row.Get(L"Name"));
            const int status = number(row.Get(L"NetConnectionStatus"));
            const QString connectionId = text(row.Get(L"NetConnectionID"));
            // Disconnected, connected, authentication succeeded.
            if (status == 0 || status == 2 || status == 9) {
                auto adapter = QSharedPointer<Adapter>::create();
                adapter->path = text(row.Get(L"__PATH"));
                adapter->connectionId = connectionId;
                adapters.append(qMakePair(adapter, QStringList()));
            } else {
                qDebug().noquote() << "DnsKeeper: Skipping unused adapter:" << name;
            }
            return true;
        });
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: An exception occurred while scanning DNS settings" << message(exception);
    }
    // Reached after an exception too, with the rows gathered until then, perhaps none. It runs
    // before getAdapters returns, and callers use the stored list right after the call.
    completion(adapters);
}

void DnsKeeper::getAllNetIfList(const std::function<void(const AdapterList&)>& completion)
{
    // Does the configuration lookup as part of the scan, because forceRestore needs settingId to
    // find the registry keys. A list from getAdapters does not have it yet.
    AdapterList adapters;
    try {
        WinToolsLib::Com::Initializer com(kApartmentThreaded);
        WbemServices services;
        services.ExecQuery(kAdapterQuery, [&](WbemClassObject& row) -> WinToolsLib::Bool {
            const QString name = text(row.Get(L"Name"));
            const int status = number(row.Get(L"NetConnectionStatus"));
            const QString connectionId = text(row.Get(L"NetConnectionID"));
            // Connected, media disconnected, authentication succeeded.
            if (status != 2 && status != 7 && status != 9) {
                qDebug().noquote() << "Skipping " << name;
                return true;
            }
            qDebug().noquote() << name << "\t" << "NetConnectionStatus:" << status << "\t" << "NetConnectionID:"
                               << connectionId;
            auto adapter = QSharedPointer<Adapter>::create();
            adapter->path = text(row.Get(L"__PATH"));
            qDebug().noquote() << "\t" << adapter->path;
            const String query = WinToolsLib::FormatString(kSettingQuery, escapeForQuery(adapter->path).c_str());
            // A coded error in this query costs one adapter: it is logged and the scan goes on
            // with the next row. The outer handler, in contrast, ends the scan.
            try {
                services.ExecQuery(query, [&](WbemClassObject& setting) -> WinToolsLib::Bool {
                    adapter->setting = wideText(setting.Get(L"Setting"));
                    qDebug().noquote() << "\t" << fromWide(adapter->setting);
                    try {
                        // If the configuration cannot be read, the adapter is still added below,
                        // with an empty settingId.
                        const WbemClassObject configuration = services.GetObjectW(adapter->setting);
                        adapter->settingId = wideText(configuration.Get(L"SettingID"));
                        qDebug().noquote() << "\t" << fromWide(adapter->settingId);
                    } catch (const WinToolsLib::Exception&) {
                        qWarning().noquote() << "DnsKeeper: Exception occurred while scanning DNS settings:"
                                             << fromWide(adapter->setting) << "for adapter:" << adapter->path;
                    }
                    return false;
                });
            } catch (const WinToolsLib::ExceptionWithCode& exception) {
                qWarning().noquote() << "DnsKeeper: Exception occurred for path:" << adapter->path << "Query:"
                                     << QString::fromStdWString(query) << "ErrorCode:" << exception.GetCode()
                                     << "ErrorMessage:" << message(exception);
                qWarning().noquote() << "DnsKeeper: Exception occurred while scanning DNS settings for adapter"
                                     << adapter->path;
                return true;
            }
            adapter->connectionId = connectionId;
            adapters.append(qMakePair(adapter, QStringList()));
            return true;
        });
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: Exception occurred while scanning DNS settings" << message(exception);
    }
    completion(adapters);
}

void DnsKeeper::lookupSettings(const WbemServices& services, Adapter& adapter)
{
    // Cleared first, because the record may carry the path of an earlier lookup; an empty text
    // after the query then reliably means that no configuration was found. In that case the other
    // fields keep their former values.
    adapter.setting.clear();
    const String query = WinToolsLib::FormatString(kSettingQuery, escapeForQuery(adapter.path).c_str());
    services.ExecQuery(query, [&](WbemClassObject& setting) -> WinToolsLib::Bool {
        adapter.setting = wideText(setting.Get(L"Setting"));
        return false;
    });
    if (adapter.setting.empty())
        return;
    // Exceptions are not caught here: they reach the caller's handler and end its whole pass over
    // the adapters.
    const WbemClassObject configuration = services.GetObjectW(adapter.setting);
    adapter.settingId = wideText(configuration.Get(L"SettingID"));
    adapter.ipEnabled = flag(configuration.Get(L"IPEnabled"));
    adapter.description = wideText(configuration.Get(L"Description"));
    adapter.dnsServerSearchOrder = configuration.Get(L"DNSServerSearchOrder");
}

QList<DnsKeeper::AdapterSettings> DnsKeeper::readAdapterSettings()
{
    // The lookups fill in copies; the results replace the shared list in one step, so that a
    // tick reading it meanwhile never sees a record half written.
    const AdapterList adapters = adaptersCopy();
    QList<AdapterSettings> settings;
    try {
        WinToolsLib::Com::Initializer com(kApartmentThreaded);
        WbemServices services;
        // Every lookup is finished before the first record is made, so an exception in this loop
        // leaves the result empty rather than partly filled.
        for (const auto& entry : adapters)
            lookupSettings(services, *entry.first);
        for (const auto& entry : adapters) {
            const Adapter& adapter = *entry.first;
            if (!adapter.ipEnabled)
                continue;
            const QString guid = fromWide(adapter.settingId);
            const bool autoV4 = isAutoDns(guid, true);
            const bool autoV6 = isAutoDns(guid, false);
            // The record's name is the adapter's object path, not its connection name.
            AdapterSettings record(guid, adapter.path, autoV4, autoV6);
            qDebug().noquote() << QStringLiteral("DnsKeeper: Adapter auto DNS: ") + guid + QStringLiteral(", ipv4=")
                    + Utils::boolToString(autoV4) + QStringLiteral(", ipv6=") + Utils::boolToString(autoV6);
            // An automatic family keeps an empty list, which serialize() writes as a bare "IPV4=".
            // Fixed servers are read unsorted, since their order is their preference and has to
            // survive the restore.
            if (!autoV4)
                record.ipv4 = dnsServersIPv4(adapter, false);
            if (!autoV6)
                record.ipv6 = dnsServersIPv6(guid, false);
            settings.append(record);
        }
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: Exception occurred while scanning DNS settings" << message(exception);
    }
    // Published after an exception as well; the records then hold whatever the lookups had filled
    // in.
    setAdapters(adapters);
    return settings;
}

QStringList DnsKeeper::currentDnsOf(const AdapterList& adapters)
{
    QStringList current;
    try {
        WinToolsLib::Com::Initializer com(kApartmentThreaded);
        WbemServices services;
        for (const auto& entry : adapters)
            lookupSettings(services, *entry.first);
        for (const auto& entry : adapters) {
            const Adapter& adapter = *entry.first;
            if (!adapter.ipEnabled)
                continue;
            // The servers of the IP-enabled adapters go into one list, so checkDns judges the
            // machine as a whole: the VPN's server on one adapter and a foreign one on another is
            // a mismatch.
            Utils::mergeUnique(current, dnsServersIPv4(adapter, true));
            Utils::mergeUnique(current, dnsServersIPv6(fromWide(adapter.settingId), true));
        }
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: Exception occurred while scanning DNS settings" << message(exception);
    }
    // After an exception this holds what was merged before it. An empty list is not served from
    // the cache, so the next tick tries again.
    return current;
}

QStringList DnsKeeper::dnsServersIPv4(const Adapter& adapter, bool sort)
{
    QStringList servers;
    for (const String& server : adapter.dnsServerSearchOrder.ToStringArray())
        servers << QString::fromStdWString(server);
    if (sort)
        std::sort(servers.begin(), servers.end());
    // Without sorting, the order is kept and just repeats standing next to each other go; after
    // sorting no duplicate is left.
    removeAdjacentDuplicates(servers);
    return servers;
}

QStringList DnsKeeper::dnsServersIPv6(const QString& guid, bool sort)
{
    QStringList servers;
    QString value;
    // A key that cannot be opened and a value that is not there are treated alike: no IPv6
    // servers.
    try {
        if (!readNameServer(QStringLiteral("Tcpip6"), guid, value))
            return servers;
    } catch (const WinToolsLib::Exception&) {
        return servers;
    }
    if (value.isEmpty())
        return servers;
    const bool single = !value.contains(kAddressSeparator);
    for (const QString& part : splitAddresses(value)) {
        if (Utils::isValidIPv6(part)) {
            // Brought to the full form so that different spellings of one address compare equal as
            // text, e.g. fd00::1 and fd00:0:0:0:0:0:0:1. Parts that are not valid IPv6 are logged
            // and left out.
            servers << Utils::expandIPv6(part);
        } else if (single) {
            qWarning().noquote() << "DnsKeeper: check DNS IPv6 address of interface" << guid << "is not valid:" << part
                                 << "Unstable behavior of the client may occur";
        } else {
            qWarning().noquote() << "DnsKeeper: check DNS IPv6 address of interface " << guid << "is not valid:" << part
                                 << "Unstable behavior of the client may occur";
        }
    }
    if (sort)
        std::sort(servers.begin(), servers.end());
    return servers;
}

bool DnsKeeper::isAutoDns(const QString& guid, bool ipv4)
{
    try {
        QString value;
        return readNameServer(ipv4 ? QStringLiteral("Tcpip") : QStringLiteral("Tcpip6"), guid, value) && value.isEmpty();
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: Exception while reading DNS addresses:" << message(exception);
        return false;
    }
}

bool DnsKeeper::removeDnsServers(const QString& guid, const QString& familyKey, const QStringList& remove)
{
    const bool ipv6 = familyKey == QLatin1String("Tcpip6");
    QString value;
    try {
        // Without a value there is nothing to take away, so this counts as success.
        if (!readNameServer(familyKey, guid, value)) {
            qWarning().noquote() << "DnsKeeper: Error while reading DNS addresses:" << familyKey << guid;
            return true;
        }
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: Exception while reading DNS addresses:" << message(exception);
        return false;
    }

    QStringList present;
    // Parts that are not addresses of this family are left out of the new text even when they are
    // not in the removal list; the comparison below then sees a difference and the value is
    // rewritten.
    for (const QString& part : splitAddresses(value)) {
        if (ipv6 ? Utils::isValidIPv6(part) : Utils::isValidIPv4(part))
            present << part;
        else if (!part.isEmpty())
            qWarning().noquote() << "DnsKeeper: IP address is not valid for network type:" << familyKey << part
                                 << "Unstable behavior of the client may occur";
    }
    std::sort(present.begin(), present.end());
    QStringList remaining;
    // Compared as text, so an address goes only if it is listed in the spelling the registry uses;
    // forceRestore therefore passes both IPv6 forms.
    for (const QString& address : present)
        if (!remove.contains(address))
            remaining << address;
    const QString remainingText = remaining.join(kAddressSeparator);

    QStringList before = value.isEmpty() ? QStringList() : splitAddresses(value);
    QStringList after = remainingText.isEmpty() ? QStringList() : splitAddresses(remainingText);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before == after)
        return true;

    try {
        auto key = WinToolsLib::Registry::Key::Open(WinToolsLib::HKEY_LOCAL_MACHINE, interfaceKey(familyKey, guid),
                                                    WinToolsLib::KEY_SET_VALUE);
        const std::u16string data = remainingText.toStdU16String();
        return key.SetValue(kNameServer, WinToolsLib::REG_SZ, data.c_str(),
                            static_cast<WinToolsLib::DWORD>((data.size() + 1) * sizeof(char16_t)));
    } catch (const WinToolsLib::Exception& exception) {
        qWarning().noquote() << "DnsKeeper: Exception while writing DNS addresses:" << message(exception);
        return false;
    }
}

bool DnsKeeper::forceRestore(const AdapterList& adapters)
{
    if (adapters.isEmpty()) {
        qDebug().noquote() << "DnsKeeper: nothing to restore. ifList is empty.";
        return false;
    }
    // The servers a forced clean-up takes away are the VPN's own: whatever else an adapter
    // holds was put there by the user or the network.
    QStringList vpnServers;
    {
        // Held just for the copy, so that the registry work below does not block the other thread.
        QMutexLocker lock(&m_mutex);
        vpnServers = m_expectedIPv4 + m_expectedIPv6;
    }
    QStringList vpnIPv6Short;
    // QHostAddress writes the shortened form, so fd00:0:0:0:0:0:0:1 is added as fd00::1. The
    // registry may hold either spelling.
    for (const QString& server : qAsConst(vpnServers))
        if (Utils::isValidIPv6(server))
            vpnIPv6Short << QHostAddress(server).toString();
    bool allGood = true;
    for (const auto& entry : adapters) {
        const QString guid = fromWide(entry.first->settingId);
        // Both families are cleaned before either result is looked at, so a failure in IPv4 does
        // not keep IPv6 from being done. Likewise a failed adapter does not stop the loop.
        const bool v4 = removeDnsServers(guid, QStringLiteral("Tcpip"), vpnServers);
        const bool v6 = removeDnsServers(guid, QStringLiteral("Tcpip6"), vpnServers + vpnIPv6Short);
        if (v4 && v6) {
            qDebug().noquote() << "DnsKeeper: Force DNS restoring successful:" << guid;
            continue;
        }
        allGood = false;
        if (!v4)
            qWarning().noquote() << "DnsKeeper: Force DNS IPv4 restoring error" << guid;
        if (!v6)
            qWarning().noquote() << "DnsKeeper: Force DNS IPv6 restoring error" << guid;
    }
    return allGood;
}

void DnsKeeper::cleanVaxoDNS()
{
    // This path edits the registry from the calling process instead of sending "setdns" to the
    // service, and so needs no channel. The list it stores stays in m_adapters, where a later
    // Prepare or restoreAndClear finds it.
    getAllNetIfList([this](const AdapterList& adapters) {
        setAdapters(adapters);
        if (forceRestore(adapters))
            qDebug().noquote() << "DnsKeeper: Force restoring DNS addresses was done successfully";
        else
            qWarning().noquote() << "DnsKeeper: Force restoring DNS addresses failed.";
    });
}

} // namespace Vaxo
} // namespace Vaxon
