#pragma once

#include "vaxo/vpnmanagerbase.h"

#include <QString>

#include <memory>

class QUdpSocket;

namespace Vaxon {
namespace Vaxo {

// Follows a WireGuard tunnel through the status lines that the service's WireGuard controller
// sends as UDP datagrams to 127.0.0.1 port 2000, and turns them into the signals the OpenVPN
// management server gives. There is nothing to send back and no way to end the tunnel from here.
class WireGuardManager : public VpnManagerBase
{
    Q_OBJECT

public:
    static constexpr quint16 kStatusPort = 2000;
    // Where createPasswordFile looks for the default gateway.
    static constexpr const char* kGatewayProbeAddress = "1.1.1.1";

    // `statusPort` other than 2000 is for tests.
    WireGuardManager(const QString& userName, const QString& password, QObject* parent = nullptr,
                     quint16 statusPort = kStatusPort);
    ~WireGuardManager() override;

    quint16 statusPort() const { return m_statusPort; }

public slots:
    void start() override;
    void createPasswordFile() override;
    bool shutdownTunnel(bool* socketMissing) override;
    bool softReset(bool tcp) override;
    void onCommand(QString command) override;
    void stopListening() override;
    void readRemaining(int timeoutMs) override;

private slots:
    void readPendingDatagrams();

private:
    void handleLine(const QString& line);
    void bytecountHandler(const QString& line);
    void routeGatewayHandler(const QString& line);
    void reportState(State state);

    std::shared_ptr<QUdpSocket> m_socket;
    QString m_deviceName;
    quint16 m_statusPort = kStatusPort;
};

} // namespace Vaxo
} // namespace Vaxon
