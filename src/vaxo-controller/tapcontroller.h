#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "common/singleton.h"

namespace Vaxon::Controller {

// Makes sure the machine has a usable TAP adapter (hardware id "tap0901") for OpenVPN, with the
// tools of the product's OpenVPN folder; it decides from the phrases in the tools' output.
class TapController : public Vaxon::singleton<TapController> {
public:
    // True when a usable TAP device exists at the end (found, or installed now).
    bool checkOrInstall();

    bool checkOpenVpn();
    QStringList findDevices();
    bool checkDevice(const QString& id);
    bool removeDevice(const QString& id);
    bool installCertificate();
    bool installDriver();
    bool driverInstalledNow() const { return m_driverInstalledNow; }
    void finalize();

    // Binds (enable) or unbinds IPv6 on `adapter`; false when the binding tool could not start.
    bool setIpv6Binding(const QString& adapter, bool enable);

    // The tool file `relativePath` ("bin/tapinstall.exe") of the OpenVPN folder for this
    // machine's architecture; empty on an architecture without a tool folder.
    static QString toolPath(const QString& relativePath);
    static QString tapinstallPath();

private:
    friend class Vaxon::singleton<TapController>;
    TapController() = default;

    // One driver query ("drivernodes", "driverfiles") of the check; false with its message when
    // the tool did not start, reported `missingPhrase` or did not know the device.
    bool driverQueryPasses(const QString& query, const QString& id, const QString& missingPhrase,
                           const char* missingMessage);
    // One "status" run of the check; true when the device is running.
    bool deviceRunning(const QString& id, bool& started);

    bool m_driverInstalledNow = false;
    // Adapters whose IPv6 binding `finalize` restores; no command fills it yet.
    QMap<QString, bool> m_adapters;
};

} // namespace Vaxon::Controller
