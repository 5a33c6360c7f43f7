#pragma once

#include "utils/remoteprocess.h"

namespace Vaxon {
namespace Vaxo {

// The tunnel program the service runs for us (OpenVPN or the WireGuard controller). Its
// replies always come under the name "openvpn", whichever tunnel it is.
class VaxoRemoteProcess : public Utils::RemoteProcess
{
    Q_OBJECT

public:
    explicit VaxoRemoteProcess(QObject* parent = nullptr);

    void startTunnel(bool wireguard, const QString& configPath, const QString& passwordFilePath,
                     const QString& logPath);
    // Asks the service to stop the tunnel of the last started type; the text is not used.
    void stop(const QString& command = QString()) override;
    // Asks the service to kill the tunnel program of the last started type.
    void killTunnel();
    void killWireGuard();
    // A new connection attempt begins: replies of the tunnel program requested before are no
    // longer this attempt's.
    void forgetTunnelRequest();

    bool isWireGuard() const { return m_wireguard; }
    static QString quoted(const QString& text);

signals:
    void allKilled();

public slots:
    void onProcessOutput(const QString& process, const QString& payload);
    // From the channel: the number its latest tunnel request went out under, and every reply with
    // the number of the request it answers. A reply of the tunnel program that answers another
    // request than the latest (an earlier program ending late) is dropped here.
    void onCommandWritten(quint64 id, const QString& cmd);
    void onNumberedReply(qint64 id, const QString& process, const QString& payload);

private:
    QString typeWord() const;

    bool m_wireguard = false;
    // The latest start request of the current attempt, and its number once it is written.
    QString m_tunnelRequest;
    quint64 m_tunnelRequestId = 0;
};

} // namespace Vaxo
} // namespace Vaxon
