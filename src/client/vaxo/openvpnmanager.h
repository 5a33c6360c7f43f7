#pragma once

#include "vaxo/vpnmanagerbase.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace Vaxon {
class TemporaryFile;

namespace Vaxo {

// Our end of OpenVPN's management interface: OpenVPN (started by the service with
// --management-client) connects to this server, is given the management password, released
// from hold and given the account credentials, and then streams state, log and traffic lines.
class OpenVpnManager : public VpnManagerBase
{
    Q_OBJECT

public:
    static constexpr quint16 kManagementPort = 7505;
    static constexpr int kReleaseDelayMs = 2000;

    // `port` other than 7505 is for tests; 0 picks a free one (see listeningPort).
    OpenVpnManager(const QString& userName, const QString& password, QObject* parent = nullptr,
                   quint16 port = kManagementPort);
    ~OpenVpnManager() override;

    quint16 listeningPort() const;
    // The argument of OpenVPN's password command: backslashes doubled, double quotes escaped,
    // the whole between double quotes.
    static QString quotedPassword(const QString& password);
    // The user name as it goes on the username command: quoted like the password.
    static QString quotedUserName(const QString& userName);

public slots:
    void start() override;
    void createPasswordFile() override;
    bool shutdownTunnel(bool* socketMissing) override;
    bool softReset(bool tcp) override;
    void onCommand(QString command) override;
    void stopListening() override;
    void removePasswordFile() override;
    void readRemaining(int timeoutMs) override;

private slots:
    void onError(QAbstractSocket::SocketError socketError);
    void onReadyRead();
    void onReleaseSuccessReply();
    void onNewConnection();
    void onAcceptError(QAbstractSocket::SocketError socketError);

private:
    void dispatch(const QString& line);
    void logHandler(const QString& line);
    void stateHandler(const QString& line);
    void bytecountHandler(const QString& line);
    void holdRelease();
    void sendUserName();
    void sendPassword();
    void onCredentialRefused(const QString& line);
    void sendCommand(const QString& command, bool wait);
    bool peerIsRoot(QTcpSocket* socket) const;
    QString socketStateText() const;

    QTimer m_releaseTimer;
    QTcpServer* m_server = nullptr;
    QPointer<QTcpSocket> m_socket;
    // Goes with this manager at the latest; a run that crashes leaves it to the next start's
    // clean-up.
    std::unique_ptr<TemporaryFile> m_passwordFile;
    // The credential command whose answer OpenVPN still owes; it is the next SUCCESS or ERROR line.
    enum class CredentialAnswer { None, UserName, Password };
    CredentialAnswer m_awaitedAnswer = CredentialAnswer::None;
    // Set while readRemaining reads what OpenVPN left after its end.
    bool m_readingRemaining = false;

    // Shared by every manager of the run: OpenVPN restarted within 2 s must not be released at once.
    static QDateTime s_lastHoldRequest;
};

} // namespace Vaxo
} // namespace Vaxon
