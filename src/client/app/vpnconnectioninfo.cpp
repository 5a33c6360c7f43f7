#include "app/vpnconnectioninfo.h"

#include <QDebug>

namespace Vaxon {

VpnConnectionInfo::VpnConnectionInfo(QObject* parent) : QObject(parent) {}

void VpnConnectionInfo::reset()
{
    m_dnsProcessFinished = false;
    m_dnsStateFinished = false;
    m_spare = false;
}

void VpnConnectionInfo::onDnsProcessFinished(bool ok)
{
    qDebug() << "VpnConnectionInfo: 'setdns' process finished with state:" << ok;
    m_dnsProcessFinished = true;
    m_dnsStateFinished = true;
    if (!m_connected)
        return;
    m_reconnecting = false;
    // A fix that failed must not read as one that worked: the page says so at once, and no leak
    // test runs against a resolver that was never set.
    const QString state = ok ? QStringLiteral("dns_set_ok") : QStringLiteral("dns_set_fail");
    qDebug().noquote() << "VpnConnectionInfo: Send signal" << state;
    emit stateChanged(state);
}

void VpnConnectionInfo::onVaxoStateChanged(Vaxo::VaxoProcess::State state)
{
    if (state == Vaxo::VaxoProcess::Stopped) {
        m_connected = false;
        m_reconnecting = false;
    } else if (state == Vaxo::VaxoProcess::Reconnecting) {
        m_reconnecting = true;
    }
}

} // namespace Vaxon
