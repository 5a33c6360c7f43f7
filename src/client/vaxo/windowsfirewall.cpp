#include "vaxo/windowsfirewall.h"

#include "utils/utils.h"

#include "platform/firewall_policy.h"
#include "platform/wmi.h"

#include <QDebug>
#include <QSysInfo>

#include <string>

namespace Vaxon {
namespace Vaxo {

namespace {

using platform::firewall::SecurityProductState;

QString codeText(std::uint32_t code)
{
    return QString::asprintf("0x%08X", code);
}

QString flagText(bool value)
{
    return Utils::boolToString(value);
}

QString stateWord(SecurityProductState state)
{
    switch (state) {
    case SecurityProductState::On:
        return QStringLiteral("On");
    case SecurityProductState::Off:
        return QStringLiteral("Off");
    case SecurityProductState::Snoozed:
        return QStringLiteral("Snoozed");
    case SecurityProductState::Expired:
        return QStringLiteral("Expired");
    }
    return QString();
}

// The management service's product states that mean "off" when the security centre is not
// consulted.
bool isDisabledProductState(qint64 state)
{
    return state == 262160 || state == 393472 || state == 393216;
}

} // namespace

// ---- SecurityProvider --------------------------------------------------------------------------

// The system's own firewall is reported by the firewall policy and is not in the security
// centre's list here, so every product listed enters the map and the product counts of the two
// lists can be compared.
bool SecurityProvider::read(QMap<QString, bool>& products)
{
    products.clear();
    std::unique_ptr<platform::firewall::SecurityProductList> list;
    const platform::firewall::Result created = platform::firewall::SecurityProductList::create(list);
    if (!platform::com::succeeded(created) && created != platform::com::kChangedMode) {
        qWarning().noquote() << "SecurityProvider: CoCreateInstance (SecurityProducts) failed:" << codeText(created);
        return false;
    }
    if (!list)
        return false;
    if (const auto result = list->initialize(platform::firewall::kSecurityProviderFirewall);
        !platform::com::succeeded(result)) {
        qWarning().noquote() << "SecurityProvider: Initialize (SecurityProducts) failed:" << codeText(result);
        return false;
    }
    long count = 0;
    if (const auto result = list->count(count); !platform::com::succeeded(result)) {
        qWarning().noquote() << "SecurityProvider: get_Count (SecurityProducts) failed:" << codeText(result);
        return false;
    }
    for (long index = 0; index < count; ++index) {
        platform::firewall::SecurityProduct product;
        if (const auto result = list->item(index, product); !platform::com::succeeded(result)) {
            qWarning().noquote() << "SecurityProvider: get_Item (SecurityProducts) failed:" << codeText(result);
            products.clear();
            return false;
        }
        const QString name = QString::fromStdString(product.name);
        const bool enabled = product.state == SecurityProductState::On || product.state == SecurityProductState::Snoozed;
        qDebug().noquote() << "SecurityProvider: " + name + ", state: " + stateWord(product.state)
                                  + ", path: " + QString::fromStdString(product.remediationPath)
                                  + ", enabled: " + flagText(enabled);
        products.insert(name, enabled);
    }
    return true;
}

// ---- WindowsFirewall ---------------------------------------------------------------------------

bool WindowsFirewall::defaultUseSecurityProviders()
{
    return !QSysInfo::productVersion().contains(QLatin1String("7sp1"));
}

WindowsFirewall::WindowsFirewall(bool useSecurityProviders)
    : m_useSecurityProviders(useSecurityProviders)
{
    qDebug().noquote() << "WindowsFirewall: Use security providers method:" << flagText(m_useSecurityProviders);
    m_comResult = platform::com::initialize(platform::com::ThreadingModel::Apartment);
    if (!platform::com::succeeded(m_comResult) && m_comResult != platform::com::kChangedMode) {
        qWarning().noquote() << "WindowsFirewall: CoInitializeEx failed:" << codeText(m_comResult);
        return;
    }
    if (const auto result = platform::firewall::Policy::create(m_policy); !platform::com::succeeded(result)) {
        qWarning().noquote() << "WindowsFirewall: CoCreateInstance for INetFwPolicy2 failed:" << codeText(result);
        return;
    }
    if (const auto result = platform::firewall::RegisteredProducts::create(m_fwProducts);
        !platform::com::succeeded(result)) {
        qWarning().noquote() << "CoCreateInstance for INetFwProducts failed: " + codeText(result);
        return;
    }
    m_initialized = true;
}

WindowsFirewall::~WindowsFirewall()
{
    m_fwProducts.reset();
    m_policy.reset();
    if (platform::com::succeeded(m_comResult))
        platform::com::uninitialize();
}

bool WindowsFirewall::isManagedBySystem()
{
    m_enabledProducts.clear();
    if (!readProfiles()) {
        qWarning().noquote() << "WindowsFirewall: Cannot get windows firewall state!";
        return false;
    }
    if (!(m_domainEnabled && m_privateEnabled && m_publicEnabled) || !readRegisteredProducts()
        || !readFirewallProducts())
        return false;
    for (auto product = m_products.cbegin(); product != m_products.cend(); ++product) {
        if (!product.value())
            continue;
        m_enabledProducts.append(product.key());
        qDebug().noquote() << "WindowsFirewall: Firewall product: " + product.key() << "in enabled state";
    }
    return m_enabledProducts.isEmpty();
}

bool WindowsFirewall::readProfiles()
{
    if (!m_initialized)
        return false;
    long types = 0;
    if (const auto result = m_policy->currentProfileTypes(types); !platform::com::succeeded(result)) {
        qWarning().noquote() << "WindowsFirewall: Failed to get CurrentProfileTypes. Error:" << codeText(result);
        return false;
    }
    const struct {
        long type;
        const char* name;
        bool* enabled;
    } profiles[] = {
        {platform::firewall::kProfileDomain, "Domain", &m_domainEnabled},
        {platform::firewall::kProfilePrivate, "Private", &m_privateEnabled},
        {platform::firewall::kProfilePublic, "Public", &m_publicEnabled},
    };
    for (const auto& profile : profiles) {
        bool enabled = false;
        if (const auto result = m_policy->firewallEnabled(profile.type, enabled); !platform::com::succeeded(result)) {
            qWarning().noquote() << QStringLiteral("WindowsFirewall: Failed to get FirewallEnabled settings for %1 "
                                                   "profile. Error:")
                                            .arg(QLatin1String(profile.name))
                                 << codeText(result);
            return false;
        }
        *profile.enabled = enabled;
    }
    return true;
}

bool WindowsFirewall::readRegisteredProducts()
{
    long count = 0;
    if (const auto result = m_fwProducts->count(count); !platform::com::succeeded(result)) {
        qWarning().noquote() << "WindowsFirewall: Cannot get registered product count:" << codeText(result);
        return false;
    }
    for (long index = 0; index < count; ++index) {
        std::string name;
        if (const auto result = m_fwProducts->displayName(index, name); !platform::com::succeeded(result)) {
            // The item and its name come in one answer here.
            qWarning().noquote() << (result == platform::firewall::kInvalidArgument
                                             ? "WindowsFirewall: Failed to get product info:"
                                             : "WindowsFirewall: Failed to get installed name:")
                                 << codeText(result);
            return false;
        }
        qDebug().noquote() << "WindowsFirewall: registered product:" << QString::fromStdString(name);
    }
    return true;
}

bool WindowsFirewall::readFirewallProducts()
{
    m_products.clear();
    if (m_useSecurityProviders && !m_securityProvider.read(m_securityProducts))
        return false;

    platform::com::initializeSecurity(); // set once per process; later calls are "too late", which is fine
    std::unique_ptr<platform::wmi::Service> service;
    if (const auto result = platform::wmi::Service::connect(platform::wmi::kSecurityCenter2Namespace, service);
        result != platform::wmi::kOk) {
        qWarning().noquote() << "WindowsFirewall: Cannot connect to the security centre's management service:"
                             << codeText(result);
        return false;
    }
    const auto result = service->execQuery("WQL", "Select * From FirewallProduct", [&](const platform::wmi::Object& object) {
        const platform::wmi::Value* name = object.get("displayName");
        const platform::wmi::Value* state = object.get("ProductState");
        const QString productName = name ? QString::fromStdString(name->text) : QString();
        const qint64 productState = state ? state->integer : 0;
        bool enabled = true;
        if (m_useSecurityProviders) {
            if (m_securityProducts.contains(productName))
                enabled = m_securityProducts.value(productName);
        } else {
            enabled = !isDisabledProductState(productState);
        }
        m_products.insert(productName, enabled);
        qDebug().noquote() << "WindowsFirewall: WMI: " + productName + ", product state: "
                                  + QString::number(productState) + ", enabled: " + flagText(enabled);
        return true;
    });
    if (result != platform::wmi::kOk) {
        qWarning().noquote() << "WindowsFirewall: Cannot list firewall products through the management service:"
                             << codeText(result);
        m_products.clear();
        return false;
    }
    if (m_useSecurityProviders && m_products.size() != m_securityProducts.size())
        qWarning().noquote() << "WindowsFirewall: Registered products count is not equal security product count";
    return true;
}

} // namespace Vaxo
} // namespace Vaxon
