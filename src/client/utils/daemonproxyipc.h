#pragma once

#include "utils/daemonproxybase.h"
#include "utils/ipcbase.h"

#include <QList>
#include <QMetaObject>

#include <memory>

namespace Vaxon {
namespace Utils {

// The command channel over the service pipe (IPCController's client).
class DaemonProxyIPC : public DaemonProxyBase {
    Q_OBJECT
    Q_INTERFACES(Vaxon::Utils::DaemonProxyBase)
public:
    // `ipc` defaults to the process-wide pipe client of IPCController.
    explicit DaemonProxyIPC(QObject* parent = nullptr, std::shared_ptr<IPCBase> ipc = nullptr);
    ~DaemonProxyIPC() override;

signals:
    void fireConnected();
    void fireMessageReceived(const QString& message);

protected:
    bool openConnection() override;
    void closeConnection() override;
    void disconnectAll() override;
    bool reconnect() override;
    void connectMessageSignal() override;
    bool isConnected() override;
    std::uint64_t write(const QString& line) override;

private:
    static bool onPipeMessage(void* user, const char* message);
    static bool onPipeDisconnected(void* user);

    std::shared_ptr<IPCBase> m_ipc;
    QList<QMetaObject::Connection> m_connections;
    bool m_messageSignalConnected = false;
};

} // namespace Utils
} // namespace Vaxon
