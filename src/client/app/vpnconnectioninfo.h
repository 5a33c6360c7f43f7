#pragma once

#include "vaxo/vaxoprocess.h"

#include <QObject>
#include <QString>

namespace Vaxon {

// Tells the pages that the tunnel's DNS servers are in place, once a connection's pushed
// settings have been read (context property "vpnConnectionInfo").
class VpnConnectionInfo : public QObject {
    Q_OBJECT
public:
    explicit VpnConnectionInfo(QObject* parent = nullptr);

    void reset();
    void setConnected(bool connected) { m_connected = connected; }

    bool isConnected() const { return m_connected; }
    bool isReconnecting() const { return m_reconnecting; }
    bool isDnsProcessFinished() const { return m_dnsProcessFinished; }

signals:
    void stateChanged(const QString& state);

public slots:
    void onDnsProcessFinished(bool ok);
    void onVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);

private:
    bool m_dnsProcessFinished = false;
    bool m_dnsStateFinished = false;
    bool m_spare = false;
    bool m_connected = false;
    bool m_reconnecting = false;
};

} // namespace Vaxon
