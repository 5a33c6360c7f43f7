#pragma once

#include "platform/com.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform::firewall {
class Policy;
class RegisteredProducts;
} // namespace platform::firewall

namespace Vaxon {
namespace Vaxo {

// Lists the firewall products that the security centre knows, with their states.
class SecurityProvider
{
public:
    // Fills `products` with name -> enabled (on or snoozed); false, with a log line, when the
    // list could not be read.
    bool read(QMap<QString, bool>& products);
};

// Finds out whether the system's firewall is on in every network profile and whether some other
// firewall product is active, for the kill-switch controller's log line when a connection
// starts. Nothing acts on the answers. Every failure ends in a log line and a false answer.
// GUI thread only (COM is initialised for the thread that constructs it).
class WindowsFirewall
{
public:
    // The security centre is consulted unless the system is one whose security centre cannot
    // be trusted for this (product version "7sp1"); tests may choose.
    static bool defaultUseSecurityProviders();

    explicit WindowsFirewall(bool useSecurityProviders = defaultUseSecurityProviders());
    ~WindowsFirewall();
    WindowsFirewall(const WindowsFirewall&) = delete;
    WindowsFirewall& operator=(const WindowsFirewall&) = delete;

    bool isInitialized() const { return m_initialized; }
    // True when the firewall is on in all three profiles and no other firewall product is
    // enabled; the enabled products are then in enabledProducts.
    bool isManagedBySystem();
    QStringList enabledProducts() const { return m_enabledProducts; }

private:
    bool readProfiles();
    bool readRegisteredProducts();
    bool readFirewallProducts();

    QMap<QString, bool> m_products;
    QMap<QString, bool> m_securityProducts;
    QStringList m_enabledProducts;
    SecurityProvider m_securityProvider;
    bool m_initialized = false;
    bool m_domainEnabled = false;
    bool m_publicEnabled = false;
    bool m_privateEnabled = false;
    bool m_useSecurityProviders = true;
    std::unique_ptr<platform::firewall::Policy> m_policy;
    std::unique_ptr<platform::firewall::RegisteredProducts> m_fwProducts;
    platform::com::Result m_comResult = platform::com::kNotInitialized;
};

} // namespace Vaxo
} // namespace Vaxon
