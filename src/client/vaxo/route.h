#pragma once

#include "vaxo/vaxoprocess.h"

#include <QObject>
#include <QPointer>

namespace Vaxon {

namespace Utils {
class DaemonProxyBase;
class RemoteProcess;
} // namespace Utils

namespace Vaxo {

// Asks the service for a default route through the tunnel when a connection comes up, and for
// its removal when the connection has stopped. GUI thread only.
class Route : public QObject
{
    Q_OBJECT

public:
    // Neither the tunnel driver nor the channel is owned.
    Route(VaxoProcess* vaxoProcess, Utils::DaemonProxyBase* channel, QObject* parent = nullptr);

public slots:
    void onNativeVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);

signals:
    void routeProcessFinished(bool ok);

private:
    Utils::RemoteProcess* replaceProcess();

    QPointer<Utils::DaemonProxyBase> m_channel;
    VaxoProcess* m_vaxoProcess = nullptr;
    QPointer<Utils::RemoteProcess> m_process;
    // The route last asked for, until a removal is sent: a tun or WireGuard link goes with its
    // tunnel program, so by the time the tunnel has stopped its index reads -1 and a removal with
    // it would be refused, leaving the saved route behind.
    QString m_addedGateway;
    int m_addedIndex = -1;
};

} // namespace Vaxo
} // namespace Vaxon
