/*
 * Holds the state of the current connection and derives from it the DNS servers to enforce. The
 * lists are recomputed from what Tunnel::Connection holds once at construction, then whenever a
 * push reply has been parsed or the IPv6 or leak-guard state signals a change. Each setter stores
 * and signals only a real change, so a recomputation with the same result stays silent.
 */
#include "vaxo/connectionsettings.h"

#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"

namespace Vaxon {
namespace Vaxo {

ConnectionSettings::ConnectionSettings()
{
    connect(&Tunnel::Parser::instance(), &Tunnel::Parser::pushReplyParsed, this, &ConnectionSettings::updateDNSList);
    connect(this, &ConnectionSettings::IPv6ActivatedChanged, this, &ConnectionSettings::updateDNSList);
    connect(this, &ConnectionSettings::preventDnsLeaksActiveChanged, this, &ConnectionSettings::updateDNSList);
    updateDNSList();
}

void ConnectionSettings::setDNSList(QStringList DNSList)
{
    if (DNSList == m_DNSList)
        return;
    m_DNSList = DNSList;
    emit DNSListChanged(m_DNSList);
}

void ConnectionSettings::setIPv4DNSList(QStringList ipv4DNSList)
{
    if (ipv4DNSList == m_ipv4DNSList)
        return;
    m_ipv4DNSList = ipv4DNSList;
    emit ipv4DNSListChanged(m_ipv4DNSList);
}

void ConnectionSettings::setIPv6Activated(bool IPv6Activated)
{
    if (IPv6Activated == m_IPv6Activated)
        return;
    m_IPv6Activated = IPv6Activated;
    // Signalled after the member is stored, because updateDNSList, connected to this signal, reads
    // it.
    emit IPv6ActivatedChanged(m_IPv6Activated);
}

void ConnectionSettings::setIPv6DNSList(QStringList ipv6DNSList)
{
    if (ipv6DNSList == m_ipv6DNSList)
        return;
    m_ipv6DNSList = ipv6DNSList;
    emit ipv6DNSListChanged(m_ipv6DNSList);
}

void ConnectionSettings::setShutWallActive(bool shutWallActive)
{
    if (shutWallActive == m_shutWallActive)
        return;
    m_shutWallActive = shutWallActive;
    emit shutWallActiveChanged(m_shutWallActive);
}

void ConnectionSettings::setTcp443(bool tcp443)
{
    if (tcp443 == m_tcp443)
        return;
    m_tcp443 = tcp443;
    emit tcp443Changed(m_tcp443);
}

void ConnectionSettings::updateDNSList()
{
    const Tunnel::Connection& connection = Tunnel::Connection::instance();
    const QStringList pushedIPv4 = connection.dnsIPv4List();
    const QStringList pushedIPv6 = connection.dnsIPv6List();
    setIPv4DNSList(m_preventDnsLeaksActive && !pushedIPv4.isEmpty() ? pushedIPv4 : QStringList());
    setIPv6DNSList(m_preventDnsLeaksActive && m_IPv6Activated && !pushedIPv6.isEmpty() ? pushedIPv6 : QStringList());
    setDNSList(m_ipv4DNSList + m_ipv6DNSList);
}

} // namespace Vaxo
} // namespace Vaxon
