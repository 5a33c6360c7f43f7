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
};

} // namespace Vaxo
} // namespace Vaxon
