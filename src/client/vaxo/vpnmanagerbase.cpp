#include "vaxo/vpnmanagerbase.h"

#include "utils/constants.h"

#include <QDebug>

namespace Vaxon {
namespace Vaxo {

VpnManagerBase::VpnManagerBase(const QByteArray& host, quint16 port, const QString& userName,
                               const QString& password, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_accountPassword(password)
    , m_accountUserName(userName)
    , m_port(port)
{
    // Queued connections across threads carry the state by value.
    qRegisterMetaType<Vaxon::Vaxo::VpnManagerBase::State>("Vaxon::Vaxo::VpnManagerBase::State");
    qRegisterMetaType<Vaxon::Vaxo::VpnManagerBase::State>("VpnManagerBase::State");
    connect(this, &VpnManagerBase::deviceOpened, this, [this](const QString& device) { m_reported.device = device; });
    connect(this, &VpnManagerBase::assignRouteGateway, this,
            [this](const QString& ip) { m_reported.routeGateway = ip; });
    connect(this, &VpnManagerBase::assignIpV4, this, [this](const QString& ip) { m_reported.ipV4 = ip; });
    connect(this, &VpnManagerBase::assignIpV6, this, [this](const QString& ip) { m_reported.ipV6 = ip; });
    connect(this, &VpnManagerBase::assignIpError, this, [this] { m_reported.ipError = true; });
    connect(this, &VpnManagerBase::dnsIPv6Pushed, this, [this](bool pushed) { m_reported.dnsIPv6Pushed = pushed; });
}

VpnManagerBase::~VpnManagerBase() = default;

QString VpnManagerBase::stateName(State state)
{
    return QString::fromLatin1(Utils::tunnelStateNames.at(static_cast<std::size_t>(state)));
}

void VpnManagerBase::setState(State state)
{
    if (state == m_state)
        return;
    const State previous = m_state;
    m_state = state;
    qDebug().noquote() << QStringLiteral("VpnManagerBase: Set state. New state %1 (%2), previous state %3 (%4)")
                                  .arg(stateName(state))
                                  .arg(static_cast<int>(state))
                                  .arg(static_cast<int>(previous))
                                  .arg(stateName(previous));
    emit stateChanged(state);
}

void VpnManagerBase::stopListeningServer()
{
    stopListening();
}

void VpnManagerBase::onReconnect()
{
    qDebug().noquote() << QStringLiteral("VpnManagerBase: On reconnect fired. Connecting to socket host again");
    start();
}

} // namespace Vaxo
} // namespace Vaxon
