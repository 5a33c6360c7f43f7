#pragma once

#include "common/singleton.h"

#include <QHostAddress>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Vaxon {
namespace Vaxo {
namespace Tunnel {

// The DNS servers a tunnel pushed; an absent one is a null address.
struct DNS {
    QHostAddress ipv4Primary;
    QHostAddress ipv4Secondary;
    QHostAddress ipv6Primary;
    QHostAddress ipv6Secondary;
};

// One connection record, from an OpenVPN CONNECTED state line.
struct CONNECTED {
    enum { Success = 0, NotConnected = -1 };
    QString text;
    int status = Success;
    QHostAddress serverAddress{ QHostAddress::AnyIPv4 };
    QHostAddress localAddress{ QHostAddress::AnyIPv4 };
    QHostAddress localIPv6Address{ QHostAddress::AnyIPv6 };
    int serverPort = 0;
};

enum CC_ERROR {
    NoError = 0,
    ErrorUnknown = 1,
};

class Parser;

// What the tunnel's pushed settings said, for everybody who needs it. GUI thread only.
class Connection : public QObject, public Vaxon::singleton<Connection>
{
    Q_OBJECT
    Q_PROPERTY(bool valid READ valid WRITE setValid NOTIFY validChanged)

public:
    using Vaxon::singleton<Connection>::instance;

    QString localIPv4() const { return m_localIPv4.toString(); }
    QString localIPv6() const { return m_localIPv6.toString(); }
    QHostAddress localIPv4Second() const { return m_localIPv4Second; }
    QHostAddress localIPv6Second() const { return m_localIPv6Second; }
    bool hasLocalIPv4() const;
    bool hasLocalIPv6() const;
    bool hasDnsIPv4() const;
    bool hasDnsIPv6() const;
    // Primary first; absent servers are left out.
    QStringList dnsIPv4List() const;
    // Full form (eight groups of four hex digits), primary first.
    QStringList dnsIPv6List() const;
    const DNS& dns() const { return m_dns; }

    QString pushText() const { return m_pushText; }
    QString assignIpText() const { return m_assignIpText; }
    QHostAddress assignedIPv4() const { return m_assignedIPv4; }
    QHostAddress assignedIPv6() const { return m_assignedIPv6; }

    // The kill-switch controller also writes the server address.
    CONNECTED& connection() { return m_connection; }
    const CONNECTED& connection() const { return m_connection; }

    bool valid() const { return m_valid; }
    // Forgets everything the tunnel pushed; `valid` keeps its value.
    void reset();

public slots:
    void setValid(bool valid);

signals:
    void validChanged(bool valid);

private:
    friend class Vaxon::singleton<Connection>;
    friend class Parser;
    Connection() = default;

    DNS m_dns;
    QHostAddress m_localIPv6;
    QHostAddress m_localIPv6Second;
    QHostAddress m_localIPv4;
    QHostAddress m_localIPv4Second;
    QString m_pushText;
    QString m_assignIpText;
    QHostAddress m_assignedIPv4;
    QHostAddress m_assignedIPv6;
    CONNECTED m_connection;
    bool m_valid = false;
};

} // namespace Tunnel
} // namespace Vaxo
} // namespace Vaxon

Q_DECLARE_METATYPE(Vaxon::Vaxo::Tunnel::DNS)
Q_DECLARE_METATYPE(Vaxon::Vaxo::Tunnel::CONNECTED)
Q_DECLARE_METATYPE(Vaxon::Vaxo::Tunnel::CC_ERROR)
