#pragma once

#include "vaxo/vpnproviderbase.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace Vaxon {

class TemporaryFile;

namespace Vaxo {

// Turns one connection attempt into an OpenVPN configuration file made from the built-in
// templates, and reads OpenVPN's log lines into the codes the pages show.
class OpenVpnProvider : public QObject, public VpnProviderBase
{
    Q_OBJECT

public:
    explicit OpenVpnProvider(Settings* settings, QObject* parent = nullptr);
    ~OpenVpnProvider() override;

    // The path of the written configuration, or the empty text on failure. The credentials are
    // not written: they travel over the management interface.
    QString prepareConfig(QString serverAddress, QList<int> ports, bool tcp, QString username, QString password,
                          bool maintenanceMode);

    QString signalFromLog(QString line, bool* inStatisticsBlock) override;

private:
    QString encryptionLine() const;
    QString extraLines() const;

    std::unique_ptr<TemporaryFile> m_configFile;
    bool m_ignoreIpV6 = false;
};

} // namespace Vaxo
} // namespace Vaxon
