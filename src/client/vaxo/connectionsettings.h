#pragma once

#include "common/singleton.h"

#include <QObject>
#include <QStringList>

namespace Vaxon {
namespace Vaxo {

// Settings that belong to the current connection rather than to the user's stored choices:
// the DNS servers the DNS-leak guard enforces, IPv6 in the tunnel, the kill switch as it
// applied, TCP port 443.
class ConnectionSettings : public QObject, public Vaxon::singleton<ConnectionSettings>
{
    Q_OBJECT
    Q_PROPERTY(QStringList DNSList READ DNSList WRITE setDNSList NOTIFY DNSListChanged)
    Q_PROPERTY(bool IPv6Activated READ IPv6Activated WRITE setIPv6Activated NOTIFY IPv6ActivatedChanged)
    Q_PROPERTY(QStringList ipv4DNSList READ ipv4DNSList WRITE setIPv4DNSList NOTIFY ipv4DNSListChanged)
    Q_PROPERTY(QStringList ipv6DNSList READ ipv6DNSList WRITE setIPv6DNSList NOTIFY ipv6DNSListChanged)
    Q_PROPERTY(bool shutWallActive READ shutWallActive WRITE setShutWallActive NOTIFY shutWallActiveChanged)
    Q_PROPERTY(bool tcp443 READ tcp443 WRITE setTcp443 NOTIFY tcp443Changed)

public:
    using Vaxon::singleton<ConnectionSettings>::instance;

    QStringList DNSList() const { return m_DNSList; }
    QStringList ipv4DNSList() const { return m_ipv4DNSList; }
    QStringList ipv6DNSList() const { return m_ipv6DNSList; }
    bool IPv6Activated() const { return m_IPv6Activated; }
    bool shutWallActive() const { return m_shutWallActive; }
    bool tcp443() const { return m_tcp443; }
    bool preventDnsLeaksActive() const { return m_preventDnsLeaksActive; }

signals:
    void DNSListChanged(QStringList DNSList);
    void IPv6ActivatedChanged(bool IPv6Activated);
    void ipv4DNSListChanged(QStringList ipv4DNSList);
    void ipv6DNSListChanged(QStringList ipv6DNSList);
    void shutWallActiveChanged(bool shutWallActive);
    void preventDnsLeaksActiveChanged(bool preventDnsLeaksActive);
    void tcp443Changed(bool tcp443);

public slots:
    void setDNSList(QStringList DNSList);
    void setIPv4DNSList(QStringList ipv4DNSList);
    void setIPv6Activated(bool IPv6Activated);
    void setIPv6DNSList(QStringList ipv6DNSList);
    void setShutWallActive(bool shutWallActive);
    void setTcp443(bool tcp443);
    // Takes the pushed DNS servers of the current connection.
    void updateDNSList();

private:
    friend class Vaxon::singleton<ConnectionSettings>;
    ConnectionSettings();

    bool m_preventDnsLeaksActive = true;
    QStringList m_DNSList;
    QStringList m_ipv4DNSList;
    QStringList m_ipv6DNSList;
    bool m_IPv6Activated = false;
    bool m_shutWallActive = false;
    bool m_tcp443 = false;
};

} // namespace Vaxo
} // namespace Vaxon
