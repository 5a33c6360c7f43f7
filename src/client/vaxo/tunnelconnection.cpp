/*
 * Answers whether the tunnel's addresses are usable, lists its DNS servers, clears the record and
 * announces changes of validity. Parser fills the fields directly, as a friend, so the lists are
 * empty before a push and after a reset.
 */
#include "vaxo/tunnelconnection.h"

#include "utils/utils.h"

namespace Vaxon {
namespace Vaxo {
namespace Tunnel {

bool Connection::hasLocalIPv4() const
{
    return Utils::isIPv4(m_localIPv4);
}

bool Connection::hasLocalIPv6() const
{
    return Utils::isIPv6(m_localIPv6);
}

bool Connection::hasDnsIPv4() const
{
    return Utils::isValidIPv4(m_dns.ipv4Primary.toString()) || Utils::isValidIPv4(m_dns.ipv4Secondary.toString());
}

bool Connection::hasDnsIPv6() const
{
    return Utils::isValidIPv6(m_dns.ipv6Primary.toString()) || Utils::isValidIPv6(m_dns.ipv6Secondary.toString());
}

QStringList Connection::dnsIPv4List() const
{
    QStringList list;
    for (const QHostAddress* address : { &m_dns.ipv4Primary, &m_dns.ipv4Secondary })
        if (!address->isNull())
            list << address->toString();
    return list;
}

QStringList Connection::dnsIPv6List() const
{
    QStringList list;
    for (const QHostAddress* address : { &m_dns.ipv6Primary, &m_dns.ipv6Secondary })
        if (!address->isNull())
            list << Utils::expandIPv6(address->toString());
    return list;
}

void Connection::reset()
{
    m_dns = DNS();
    m_localIPv6.clear();
    m_localIPv6Second.clear();
    m_localIPv4.clear();
    m_localIPv4Second.clear();
    m_pushText.clear();
    m_assignIpText.clear();
    m_assignedIPv4.clear();
    m_assignedIPv6.clear();
    // A fresh record has status Success, wildcard addresses and port 0, so the status alone does
    // not prove a connection.
    m_connection = CONNECTED();
}

void Connection::setValid(bool valid)
{
    // Two failed pushes in a row therefore emit validChanged(false) at most once.
    if (valid == m_valid)
        return;
    m_valid = valid;
    emit validChanged(valid);
}

} // namespace Tunnel
} // namespace Vaxo
} // namespace Vaxon
