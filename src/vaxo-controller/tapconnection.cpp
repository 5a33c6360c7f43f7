/*
 * Keeps a list of the machine's TAP adapters and acts on it: the constructor scans, updateDrivers
 * compares each adapter's driver version with the shipped information file, and renameConnection
 * renames the connection when the list holds exactly one adapter. Both changes are made by outside
 * tools run through ToolRun. The list is a snapshot that is refreshed after a successful driver
 * update, while connection names are looked up afresh by instance id whenever they are needed.
 */
#include "tapconnection.h"

#include <QFile>
#include <QStringList>
#include <QtDebug>

#include <cstring>
#include <vector>

#include "platform/network_adapters.h"
#include "platform/tap_devices.h"
#include "tapcontroller.h"
#include "toolrun.h"

namespace Vaxon::Controller {

namespace {

const QString kHardwareId = QStringLiteral("tap0901");

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

const QString TapConnection::kConnectionName = QStringLiteral("VAXO");

void TapAdapterInfo::print() const
{
    qDebug().noquote() << QStringLiteral("TapAdapterInfo: \t") + QStringLiteral("deviceInstanceId=%1, ").arg(deviceInstanceId)
            + QStringLiteral("providerName='%1', ").arg(providerName)
            + QStringLiteral("driverDesc='%1', ").arg(driverDesc)
            + QStringLiteral("driverVersion='%1'").arg(driverVersion);
}

TapConnection::TapConnection()
{
    scanAdapters();
}

void TapConnection::scanAdapters()
{
    // A rescan replaces the list; without this, the scan after a driver update would list each
    // adapter twice.
    m_adapters.clear();
    // Every TAP device of the kernel driver carries the TAP hardware id.
    std::vector<platform::TapDevice> devices;
    platform::listTapDevices(devices);
    for (const platform::TapDevice& device : devices) {
        const platform::TapDriverInfo driver = platform::tapDriverInfo(device.name);
        TapAdapterInfo info;
        info.deviceInstanceId = fromStd(device.instanceId);
        info.netCfgInstanceId = fromStd(device.adapterId);
        info.driverVersion = fromStd(driver.version);
        info.providerName = fromStd(driver.provider);
        info.driverDesc = fromStd(driver.description);
        m_adapters.append(info);
    }
    qDebug().noquote() << QStringLiteral("TapConnection: Total TAP adapters: %1").arg(m_adapters.size());
    for (const TapAdapterInfo& adapter : qAsConst(m_adapters))
        adapter.print();
}

QString TapConnection::shippedDriverVersion(QTextStream& information)
{
    // Reads from the stream's current position and stops at the first line that fits. "DriverVer =
    // <date>, 1.2" splits at "=" into two sides, the right side splits at the comma into date and
    // version, and the result is "1.2". A line with a second "=" or without exactly one comma is
    // passed over and the search goes on.
    while (!information.atEnd()) {
        const QString line = information.readLine().simplified();
        if (!line.startsWith(QLatin1String("DriverVer")))
            continue;
        const QStringList sides = line.split(QLatin1Char('='));
        if (sides.size() != 2)
            continue;
        const QStringList parts = sides.at(1).simplified().split(QLatin1Char(','));
        if (parts.size() != 2)
            continue;
        return parts.at(1).simplified();
    }
    return QString();
}

bool TapConnection::updateDrivers()
{
    const QString informationPath = TapController::toolPath(QStringLiteral("drivers/OemVista.inf"));
    QFile information(informationPath);
    if (!information.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&information);
    const QString shipped = shippedDriverVersion(stream);
    qDebug().noquote() << QStringLiteral("TapConnection: Shipped TAP driver version: '%1'").arg(shipped);

    // The versions are compared as text, so a newer installed driver counts as different just as
    // an older one does. With no adapters the flag stays false and the method returns true without
    // running the tool.
    bool needsUpdate = false;
    for (const TapAdapterInfo& adapter : qAsConst(m_adapters))
        needsUpdate = needsUpdate || adapter.driverVersion != shipped;
    if (!needsUpdate) {
        qDebug() << "TapConnection: Your TAP drivers are up to date";
        return true;
    }

    const ToolRun run =
        ToolRun::run(TapController::tapinstallPath(), {QStringLiteral("updateni"), informationPath, kHardwareId});
    if (!run.started)
        return false;
    // Success is read from the tool's phrase, not from its exit code. The rescan then replaces the
    // old versions in m_adapters, so a second call compares against what is installed now.
    if (run.output.contains(QLatin1String("Drivers installed successfully"))) {
        qDebug().noquote() << QStringLiteral("TapConnection: %1").arg(QStringLiteral("Drivers installed successfully"));
        scanAdapters();
        return true;
    }
    qDebug().noquote() << QStringLiteral("TapConnection: Can't update drivers: (%1)").arg(run.output);
    return false;
}

QString TapConnection::connectionName(const TapAdapterInfo& adapter)
{
    // The connection name is the interface name; the device is found by its instance id, which
    // stays the same when the name changes.
    platform::TapDevice device;
    if (!platform::findTapDevice(adapter.deviceInstanceId.toStdString(), device))
        return QString();
    return fromStd(device.name);
}

bool TapConnection::renameConnection()
{
    // One name cannot serve several connections, so with no adapter or more than one nothing is
    // renamed.
    if (m_adapters.size() != 1)
        return false;
    const TapAdapterInfo& adapter = m_adapters.first();
    const QString name = connectionName(adapter);
    qDebug().noquote() << QStringLiteral("TapConnection: Connection info: ")
            + QStringLiteral("deviceInstanceId=%1, ").arg(adapter.deviceInstanceId)
            + QStringLiteral("netCfgInstanceId=%1, ").arg(adapter.netCfgInstanceId)
            + QStringLiteral("connectionName='%1'").arg(name);
    // False here means that no rename was run, although the connection already has the wanted
    // name.
    if (name == kConnectionName)
        return false;

    // The adapter keeps its instance id under the new name: whoever took it before still finds it.
    platform::TapDevice device;
    if (platform::findTapDevice(adapter.deviceInstanceId.toStdString(), device)) {
        // A failure to tag is only logged and the rename still goes ahead; the adapter's id then
        // changes along with its name.
        if (const int error = platform::tagAdapter(device.index, false))
            qDebug().noquote() << QStringLiteral("TapConnection: The adapter id of '%1' changes with its name: %2")
                                      .arg(name, QString::fromLocal8Bit(std::strerror(error)));
    }

    const platform::LinkRenameCommand command =
        platform::linkRenameCommand(name.toStdString(), kConnectionName.toStdString());
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << fromStd(argument);
    // The rename tool reports its errors on standard error: both channels make up its output.
    const ToolRun run = ToolRun::run(fromStd(command.program), arguments, ToolRun::kFinishTimeoutMs,
                                     QProcess::MergedChannels);
    qDebug().noquote() << QStringLiteral("TapConnection: Process '%1' finished with exit code '%2', exit status '%3', finished: '%4'")
                              .arg(QStringLiteral("netsh"))
                              .arg(run.exitCode)
                              .arg(run.exitStatus == QProcess::CrashExit ? 1 : 0)
                              .arg(run.finished ? 1 : 0);
    // Folds line breaks and runs of spaces into single spaces, so the tool's output fits on one
    // log line.
    const QString output = run.output.simplified();
    if (!output.isEmpty())
        qDebug().noquote() << QStringLiteral("TapConnection: Output data from process '%1'").arg(output);

    // Asks the system for the name again instead of relying on the tool's output or exit code; an
    // adapter that is no longer found gives an empty name and so "FALSE".
    const bool renamed = connectionName(adapter) == kConnectionName;
    qDebug().noquote() << QStringLiteral("TapConnection: Rename '%1' to '%2', status: %3")
                              .arg(name, kConnectionName, renamed ? QStringLiteral("OK") : QStringLiteral("FALSE"));
    // Tells that the tool ended in time, not that the new name took effect; that outcome is found
    // only in the log line above.
    return run.finished;
}

} // namespace Vaxon::Controller
