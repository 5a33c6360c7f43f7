/*
 * Turns tunnel state changes into text commands for the service. A change arrives in
 * onNativeVaxoStateChanged, which takes a new RemoteProcess from replaceProcess, already linked to
 * the channel, and starts the command on it. The gateway and index of an added route are kept so
 * that the later removal can name the same route.
 */
#include "vaxo/route.h"

#include "utils/daemonproxybase.h"
#include "utils/remoteprocess.h"

#include <QDebug>

namespace Vaxon {
namespace Vaxo {

Route::Route(VaxoProcess* vaxoProcess, Utils::DaemonProxyBase* channel, QObject* parent)
    : QObject(parent)
    , m_channel(channel)
    , m_vaxoProcess(vaxoProcess)
{
    qRegisterMetaType<Vaxon::Vaxo::VaxoProcess::State>("Vaxon::Vaxo::VaxoProcess::State");
}

// Only the newest process stays connected, so a late result of an earlier command is not taken for
// the current one.
Utils::RemoteProcess* Route::replaceProcess()
{
    if (m_process) {
        // Later: the old one may be the sender of the signal that led here.
        QObject::disconnect(m_process.data(), nullptr, nullptr, nullptr);
        // The old process lives until the event loop deletes it; without this the channel could
        // still feed it output meant for its successor.
        if (m_channel)
            QObject::disconnect(m_channel.data(), nullptr, m_process.data(), nullptr);
        m_process->deleteLater();
    }
    m_process = new Utils::RemoteProcess(QStringLiteral("route"), this);
    if (m_channel)
        connect(m_process.data(), &Utils::RemoteProcess::executeCommand, m_channel.data(),
                &Utils::DaemonProxyBase::sendCommand);
    connect(m_process.data(), &Utils::RemoteProcess::error, this,
            [](int code) { qWarning().noquote() << "Route: Error: " << code; });
    return m_process;
}

void Route::onNativeVaxoStateChanged(VaxoProcess::State state)
{
    if (m_vaxoProcess == nullptr || (state != VaxoProcess::Connected && state != VaxoProcess::Stopped))
        return;
    QString gateway = m_vaxoProcess->routeGateway();
    int index = m_vaxoProcess->deviceIndex();

    if (state == VaxoProcess::Connected) {
        qDebug().noquote() << QStringLiteral("Route: route gateway: %1, device name: %2, device index: %3")
                                      .arg(gateway, m_vaxoProcess->deviceId())
                                      .arg(index);
        Utils::RemoteProcess* process = replaceProcess();
        if (m_channel)
            connect(m_channel.data(), &Utils::DaemonProxyBase::processOutput, process,
                    &Utils::RemoteProcess::onProcessOutput, Qt::DirectConnection);
        connect(process, &Utils::RemoteProcess::finished, this,
                [this](int code) { emit routeProcessFinished(code == 0); });
        // Without a device index there is no route to name, so the step counts as done and no
        // command is sent.
        if (index == -1) {
            emit routeProcessFinished(true);
            return;
        }
        m_addedGateway = gateway;
        m_addedIndex = index;
        process->start(QStringLiteral("route add %1 %2").arg(gateway).arg(index));
        return;
    }

    if (index == -1 && m_addedIndex != -1) {
        gateway = m_addedGateway;
        index = m_addedIndex;
    }
    m_addedGateway.clear();
    m_addedIndex = -1;
    // Nothing follows the removal's result.
    replaceProcess()->start(QStringLiteral("route delete %1 %2").arg(gateway).arg(index));
}

} // namespace Vaxo
} // namespace Vaxon
