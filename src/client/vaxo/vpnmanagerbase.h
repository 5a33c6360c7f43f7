#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace Vaxon {
namespace Vaxo {

// Common face of the two managers that follow a running tunnel (OpenVPN's management
// interface, WireGuard's status lines), so the tunnel driver can work without knowing which
// tunnel runs.
class VpnManagerBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)

public:
    enum State {
        TunnelDown = 0,
        TunnelUp = 1,
        TunnelReconnecting = 2,
        TunnelError = 3,
        ManagementInterfaceError = 4,
    };
    Q_ENUM(State)

    VpnManagerBase(const QByteArray& host, quint16 port, const QString& userName, const QString& password,
                   QObject* parent = nullptr);
    ~VpnManagerBase() override;

    State state() const { return m_state; }
    QString passwordFilePath() const { return m_passwordFilePath; }
    // The tunnel was asked to end (or its program told to leave).
    bool isStopping() const { return m_stopping; }
    // The log name of a state; callers pass only values of State.
    static QString stateName(State state);

    // What the tunnel program has said of its tunnel so far, the last of each: a receiver that
    // begins to listen once the program is known to run may have missed it (the program can
    // reach its link before the service's word that it started).
    struct Reported {
        std::optional<QString> device;
        std::optional<QString> routeGateway;
        std::optional<QString> ipV4;
        std::optional<QString> ipV6;
        bool ipError = false;
        std::optional<bool> dnsIPv6Pushed;
    };
    const Reported& reported() const { return m_reported; }

signals:
    void assignIpError();
    void assignIpV4(QString ip);
    void assignIpV6(QString ip);
    void assignIpV6Error();
    void assignRouteGateway(QString ip);
    void bytecount(qlonglong bytesIn, qlonglong bytesOut);
    void bytecountActivated();
    void deviceOpened(QString device);
    void dnsIPv6Pushed(bool isPushed);
    void lineReaded(QString line);
    void listenStarted();
    void stateChanged(Vaxon::Vaxo::VpnManagerBase::State state);

public slots:
    virtual void start() = 0;
    virtual void createPasswordFile() = 0;
    // Returns whether the tunnel was told to end; *socketMissing tells whether there was no link.
    virtual bool shutdownTunnel(bool* socketMissing) = 0;
    // Returns whether a reset was sent.
    virtual bool softReset(bool tcp) = 0;
    // Sends one command to the tunnel program.
    virtual void onCommand(QString command) = 0;
    virtual void stopListening() = 0;
    // The management password file has served: the service copies it before it answers the
    // start request, and an attempt that ended needs it no more.
    virtual void removePasswordFile() {}
    // The tunnel program has ended: handles what it sent before, which may still wait unread
    // (its end is reported on another link, and nothing orders the two). Reads what has arrived,
    // for `timeoutMs` at most, and waits for nothing more: the program has said all it will.
    virtual void readRemaining(int timeoutMs) { Q_UNUSED(timeoutMs) }

    void setState(Vaxon::Vaxo::VpnManagerBase::State state);
    void stopListeningServer();

protected slots:
    void onReconnect();

protected:
    QString m_managementPassword;
    QString m_passwordFilePath;
    QString m_routeGateway;
    State m_state = TunnelDown;
    bool m_stopping = false;
    QByteArray m_host;
    QString m_accountPassword;
    QString m_accountUserName;
    quint16 m_port = 0;
    quint8 m_connectRetryCount = 0;

private:
    Reported m_reported;
};

} // namespace Vaxo
} // namespace Vaxon

Q_DECLARE_METATYPE(Vaxon::Vaxo::VpnManagerBase::State)
