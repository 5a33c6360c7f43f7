#include "utils/daemonproxyipc.h"

#include "utils/ipccontroller.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace Vaxon {
namespace Utils {

DaemonProxyIPC::DaemonProxyIPC(QObject* parent, std::shared_ptr<IPCBase> ipc)
    : DaemonProxyBase(parent), m_ipc(ipc ? std::move(ipc) : IPCController::instance().ipc())
{
    // Begins once the event loop runs, so that the creator can wire the signals first.
    QTimer::singleShot(0, this, &DaemonProxyIPC::start);
}

DaemonProxyIPC::~DaemonProxyIPC()
{
    abortConnection();
    // The pipe client outlives the channel: it must not call back into a channel that is gone,
    // also when no connection was up (a failed attempt leaves its ended worker behind).
    m_ipc->stop();
}

bool DaemonProxyIPC::openConnection()
{
    m_connections << connect(this, &DaemonProxyIPC::fireConnected, this, &DaemonProxyBase::onConnected,
                             Qt::QueuedConnection);
    // The pipe client waits in a nested event loop, where anything may happen to this channel,
    // its deletion included.
    const QPointer<DaemonProxyIPC> self(this);
    const bool opened = m_ipc->start(this, &DaemonProxyIPC::onPipeMessage, &DaemonProxyIPC::onPipeDisconnected);
    if (!self)
        return false;
    if (opened) {
        emit fireConnected();
        return true;
    }
    emit disconnect();
    return false;
}

void DaemonProxyIPC::closeConnection()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_ipc->stop();
    if (hasConnection()) {
        qCritical() << "DaemonProxyBase: Connection with daemon lost";
        emit disconnect();
    }
}

void DaemonProxyIPC::disconnectAll()
{
    QObject::disconnect(this, nullptr, this, nullptr);
    m_connections.clear();
}

bool DaemonProxyIPC::reconnect()
{
    closeConnection();
    return openConnection();
}

void DaemonProxyIPC::connectMessageSignal()
{
    if (m_messageSignalConnected)
        return;
    m_messageSignalConnected = true;
    // Emitted on the pipe's worker thread: Qt queues each reply to this object's thread.
    connect(this, &DaemonProxyIPC::fireMessageReceived, this, &DaemonProxyBase::onTextMessageReceived);
}

bool DaemonProxyIPC::isConnected()
{
    return m_ipc->isConnected();
}

std::uint64_t DaemonProxyIPC::write(const QString& line)
{
    return m_ipc->send(line);
}

bool DaemonProxyIPC::onPipeMessage(void* user, const char* message)
{
    if (!user || !message || !*message)
        return false;
    emit static_cast<DaemonProxyIPC*>(user)->fireMessageReceived(QString::fromUtf8(message));
    return true;
}

bool DaemonProxyIPC::onPipeDisconnected(void* user)
{
    if (!user)
        return false;
    static_cast<DaemonProxyIPC*>(user)->abortConnection();
    return true;
}

} // namespace Utils
} // namespace Vaxon
