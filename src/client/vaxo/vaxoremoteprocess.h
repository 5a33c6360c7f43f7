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

    bool isWireGuard() const { return m_wireguard; }
    static QString quoted(const QString& text);

signals:
    void allKilled();

public slots:
    void onProcessOutput(const QString& process, const QString& payload);

private:
    QString typeWord() const;

    bool m_wireguard = false;
};

} // namespace Vaxo
} // namespace Vaxon
