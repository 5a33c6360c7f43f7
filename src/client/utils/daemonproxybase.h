#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class QTimer;

namespace Vaxon {
namespace Utils {

// The command channel to the service, apart from its transport: numbers the commands, keeps
// them while the service cannot be reached, holds back the commands that must wait for an
// earlier one to finish, reconnects, and turns every numbered reply into processOutput.
class DaemonProxyBase : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 5000;

    explicit DaemonProxyBase(QObject* parent = nullptr);
    ~DaemonProxyBase() override;

    bool hasConnection() const { return m_connected; }
    // The reconnect period and the delay of the initial status; set before the channel starts.
    void setCheckInterval(int milliseconds) { m_checkIntervalMs = milliseconds; }

signals:
    void initialConnectionStatusChanged();
    void connected();
    // Named as the channel's users know it; it hides QObject::disconnect inside this class.
    void disconnect();
    void processOutput(const QString& process, const QString& payload);
    // The same reply with the number of the request it answers, for senders that must tell the
    // replies of their latest request from those of an earlier one under the same name.
    void numberedReply(qint64 id, const QString& process, const QString& payload);
    // A command went to the service under this number (stored and held-back ones when they go).
    void commandWritten(quint64 id, const QString& cmd);

public slots:
    void sendCommand(QString cmd);
    void emergencyQuit();
    void checkConnectionTimer();
    void onConnected();
    void sendInitialConnectionStatus();
    void abortConnection();
    void onTextMessageReceived(const QString& message);

protected slots:
    void start();

protected:
    virtual bool openConnection() = 0;
    virtual void closeConnection() = 0;
    virtual void disconnectAll() = 0;
    virtual bool reconnect() = 0;
    virtual void connectMessageSignal() = 0;
    virtual bool isConnected() = 0;
    virtual std::uint64_t write(const QString& line) = 0;

private:
    std::uint64_t writeCommand(const QString& cmd);
    void releaseHeldCommands();

    bool m_connected = false;
    QStringList m_storedCommands;
    bool m_initialStatusReported = false;
    bool m_setupSent = false;
    QTimer* m_checkTimer = nullptr;
    int m_checkIntervalMs = kCheckIntervalMs;
    std::uint64_t m_commandCounter = 0;
    bool m_firewallPending = false;
    QString m_heldFirewallCommand;
    bool m_killPending = false;
    QString m_heldStartCommand;
    // Which held-back command came first, so that a reconnect releases them in that order.
    bool m_firewallHeldFirst = false;
};

} // namespace Utils
} // namespace Vaxon

#define DaemonProxyBase_iid "org.vaxo.DaemonProxyBase/1.0"
Q_DECLARE_INTERFACE(Vaxon::Utils::DaemonProxyBase, DaemonProxyBase_iid)
