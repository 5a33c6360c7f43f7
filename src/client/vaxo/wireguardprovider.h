#pragma once

#include "vaxo/vpnproviderbase.h"

#include "utils/backoff.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace Vaxon {

class TemporaryFile;

namespace Vaxo {

// Keeps the client's WireGuard key pair usable (made with the key tool `wg`, registered with the
// web API by the application, renewed when it is older than the update period) and writes the
// WireGuard configuration of a connection attempt. GUI thread.
class WireGuardProvider : public QObject, public VpnProviderBase
{
    Q_OBJECT

public:
    // The waits of the provider. The defaults are the service's; tests shorten them.
    struct Timing {
        int checkIntervalMs = 30000;
        int keyToolTimeoutMs = 7000;
        int retryWithKeyMs = 300000;
        int retryWithoutKeyMs = 10000;
    };

    explicit WireGuardProvider(Settings* settings, QObject* parent = nullptr);
    ~WireGuardProvider() override;

    void setTiming(const Timing& timing);
    // The wait before the retry that is scheduled now, 0 when none is.
    int retryWaitMs() const { return m_retryTimer.isActive() ? m_retryTimer.interval() : 0; }
    // The key tool; the program folder's `wg` unless a test names another.
    void setKeyToolPath(const QString& path) { m_keyToolPath = path; }

    // The configuration path, or the empty text when no configuration can be made. Only `ipv6`,
    // the server address and the server public key are used.
    QString prepareConfig(bool ipv6, QString serverAddress, QList<int> ports, bool tcp, QString username,
                          QString password, bool maintenanceMode, QString serverPublicKey,
                          QList<int> wireguardPorts);

    // Makes a new key pair unless the stored one is registered and among `availableKeys`.
    void regenerate(QStringList availableKeys);
    void keyResult(bool success, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6);
    bool isKeyReady() const { return m_keyReady; }

    // What became of the tunnel made from the last configuration. A key whose replacement went
    // unanswered is kept for it only once the tunnel made with it receives; when that tunnel
    // fails instead, the registered key is used again (true: the failure is dealt with here,
    // and the tunnel is rebuilt).
    void tunnelReceived();
    bool tunnelFailed();
    void tunnelEnded() { m_tunnelKey.clear(); }

    QString signalFromLog(QString line, bool* inStatisticsBlock) override;

    // The key tool's public key of `privateKey`; empty when the tool fails.
    QString publicKeyOf(QString privateKey);

    // 32 bytes in base64, as WireGuard writes its keys.
    static bool isWireGuardKey(const QString& text);

signals:
    void registerKey(QString key);
    void updateKey(uint32_t keyId, QString key);
    void needReconnection();

protected slots:
    void onPeriodicalCheck();

private:
    QString runKeyTool(const QStringList& arguments, const QByteArray& input, bool writeInput);
    void storeNewPair(uint32_t keyID, const QString& ipv4, const QString& ipv6);
    void scheduleRetry(bool failed);
    // The tunnel that runs uses a key other than the one now registered (or about to be tried).
    bool tunnelKeyOutdated() const;

    std::unique_ptr<TemporaryFile> m_configFile;
    bool m_keyReady = false;
    bool m_rotationDue = false;
    QString m_newPrivateKey;
    QString m_newPublicKey;
    // The new pair replaced the registered key in a request whose answer never came: the service
    // holds either key, and the next tunnel tries the new one.
    bool m_unanswered = false;
    // The private key of the tunnel that runs; empty when none does.
    QString m_tunnelKey;
    QTimer m_checkTimer;
    QTimer m_retryTimer;
    Timing m_timing;
    // Registrations refused in a row.
    Backoff m_refusals { m_timing.retryWithoutKeyMs, m_timing.retryWithKeyMs };
    QString m_keyToolPath;
};

} // namespace Vaxo
} // namespace Vaxon
