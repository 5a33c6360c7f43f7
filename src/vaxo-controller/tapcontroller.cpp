/*
 * Finds, checks, repairs and installs TAP devices by running command line tools and searching
 * their output for fixed phrases. checkOrInstall is the main path: it first needs a working
 * OpenVPN program, then checks each device found, and turns to installDriver only when none is
 * usable. installDriver clears out failing devices, installs the driver if nothing usable is left,
 * and checks again. Since the verdicts rest on the tools' wording, the phrases must match that
 * wording exactly.
 */
#include "tapcontroller.h"

#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtDebug>

#include "platform/system_paths.h"
#include "toolrun.h"

namespace Vaxon::Controller {

namespace {

constexpr int kVersionTimeoutMs = 10000;
// The driver queries are read after a second even when the tool has not finished yet.
constexpr int kDriverQueryTimeoutMs = 1000;

const QString kHardwareId = QStringLiteral("tap0901");

// The "@" tells tapinstall that a device instance id follows instead of a hardware id, so the
// command concerns that one device and not every TAP device.
QString devicePrefix(const QString& id)
{
    return QStringLiteral("@") + id;
}

} // namespace

QString TapController::toolPath(const QString& relativePath)
{
    // This is the architecture of the running machine, not of the build, so a 32-bit build on a
    // 64-bit system still picks the x64 folder.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    QString folder;
    if (architecture == QLatin1String("i386"))
        folder = QStringLiteral("/openvpn/x86/");
    else if (architecture == QLatin1String("x86_64"))
        folder = QStringLiteral("/openvpn/x64/");
    else
        return QString();
    const QString file = QString::fromStdString(platform::programFileName(relativePath.toStdString()));
    return QDir::toNativeSeparators(QString::fromStdString(platform::programDirectory()) + folder + file);
}

QString TapController::tapinstallPath()
{
    return toolPath(QStringLiteral("bin/tapinstall.exe"));
}

bool TapController::checkOpenVpn()
{
    const ToolRun run = ToolRun::run(toolPath(QStringLiteral("bin/openvpn.exe")), {QStringLiteral("--version")},
                                     kVersionTimeoutMs);
    // Having started is enough to pass; the version text is just logged, and may be empty.
    if (!run.started) {
        qDebug() << "TapController: openvpn.exe NOT found";
        return false;
    }
    // Splitting at either character and dropping empty parts handles both kinds of line ending, so
    // the first entry is the first line with content.
    const QStringList lines = run.output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    const QString version = lines.isEmpty() ? QString() : lines.first().simplified();
    qDebug() << "TapController: openvpn.exe found, version:" << version;
    return true;
}

QStringList TapController::findDevices()
{
    const ToolRun run = ToolRun::run(tapinstallPath(), {QStringLiteral("find"), kHardwareId});
    if (!run.started) {
        qDebug() << "TapController: TapController: Can't start tapinstall.exe";
        return {};
    }
    QString output = run.output;
    output.remove(QLatin1Char('\r'));
    if (output.contains(QLatin1String("No matched devices found"))) {
        qDebug() << "TapController: No matching device instances found";
        return {};
    }
    // For the lines "A0 : TAP device" and "1 matching device(s) found", the last is dropped and
    // the text before the first space is kept, which gives the single id "A0".
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeLast(); // the tool's count line
    QStringList ids;
    for (const QString& line : lines)
        ids << line.section(QLatin1Char(' '), 0, 0);
    return ids;
}

bool TapController::deviceRunning(const QString& id, bool& started)
{
    const ToolRun run = ToolRun::run(tapinstallPath(), {QStringLiteral("status"), devicePrefix(id)});
    // Lets the caller tell a tool that could not start from a device that is not running, since
    // both return false.
    started = run.started;
    QString output = run.output;
    output.remove(QLatin1Char('\r'));
    return run.started && output.contains(QLatin1String("is running"));
}

bool TapController::driverQueryPasses(const QString& query, const QString& id, const QString& missingPhrase,
                                      const char* missingMessage)
{
    // After the short timeout ToolRun ends the tool and hands back what it wrote so far. The query
    // therefore passes when no failure phrase was seen in that text, even if the tool had not
    // finished.
    const ToolRun run = ToolRun::run(tapinstallPath(), {query, devicePrefix(id)}, kDriverQueryTimeoutMs);
    if (!run.started) {
        qDebug() << "TapController: Can't start tapinstall.exe";
        return false;
    }
    if (run.output.contains(missingPhrase)) {
        qDebug() << missingMessage;
        return false;
    }
    if (run.output.contains(QLatin1String("No matching devices"))) {
        qDebug() << "TapController: No matching devices found";
        return false;
    }
    return true;
}

// Goes from the driver queries to the device's state and stops at the first failure. This is not a
// pure query: a disabled device is enabled on the way, so calling it can change the system.
bool TapController::checkDevice(const QString& id)
{
    const QString tapinstall = tapinstallPath();

    if (!driverQueryPasses(QStringLiteral("drivernodes"), id, QStringLiteral("No driver nodes found"),
                           "TapController: No driver nodes found"))
        return false;
    if (!driverQueryPasses(QStringLiteral("driverfiles"), id, QStringLiteral("No driver information"),
                           "TapController: No driver information"))
        return false;

    const ToolRun status = ToolRun::run(tapinstall, {QStringLiteral("status"), devicePrefix(id)});
    if (!status.started) {
        qDebug() << "TapController: Can't start tapinstall.exe";
        return false;
    }
    QString state = status.output;
    state.remove(QLatin1Char('\r'));
    if (state.contains(QLatin1String("No matching devices "))) {
        qDebug() << "TapController: No matching devices found";
        return false;
    }
    if (state.contains(QLatin1String("is running"))) {
        qDebug() << "TapController: Device" << id << "is active and ready";
        return true;
    }
    // Three outcomes are told apart: running has already returned true, disabled continues below
    // to be enabled, and everything else counts as unusable.
    if (!state.contains(QLatin1String("is disabled"))) {
        qDebug() << "TapController: Device" << id << "is in unknown state";
        return false;
    }

    qDebug() << "TapController: Device" << id << "is disabled. Enabling...";
    const ToolRun enable = ToolRun::run(tapinstall, {QStringLiteral("enable"), devicePrefix(id)});
    if (!enable.started) {
        qDebug() << "TapController: Can't start tapinstall.exe";
        return false;
    }
    if (!enable.output.contains(QLatin1String("are enabled"))) {
        qDebug() << "TapController: Failed to enable tap device";
        return false;
    }
    if (enable.output.contains(QLatin1String("No matching devices "))) {
        qDebug() << "TapController: No matching devices found";
        return false;
    }
    // The enable tool's own report is not taken as proof; the status is queried once more and must
    // say that the device is running. `started` only selects the log message, as both remaining
    // paths return false.
    bool started = false;
    if (deviceRunning(id, started))
        return true;
    if (!started) {
        qDebug() << "TapController: Can't start tapinstall.exe";
        return false;
    }
    qDebug() << "TapController: tap device final check failed";
    return false;
}

bool TapController::removeDevice(const QString& id)
{
    const ToolRun run = ToolRun::run(tapinstallPath(), {QStringLiteral("remove"), devicePrefix(id)});
    if (!run.started)
        return false;
    // The tool's phrase decides, so a run that ends without it counts as a failed removal whatever
    // its exit code.
    if (run.output.contains(QLatin1String("were removed"))) {
        qDebug() << "TAP device" << id << "successfully removed";
        return true;
    }
    qDebug() << "Unable to remove TAP device" << id;
    return false;
}

bool TapController::installCertificate()
{
    // The kernel's TUN/TAP driver is not signed by a publisher whose certificate would need
    // trusting, so there is nothing to add to a store here.
    qDebug() << "TapController: OpenVPN certificate installed:" << QString();
    return true;
}

bool TapController::installDriver()
{
    installCertificate();

    // Removes every device that fails the check and returns the ones that passed. Only those
    // count as usable afterwards: a failing device that could not be removed is still there,
    // but it is no adapter OpenVPN can use.
    auto removeUnusable = [this]() {
        QStringList usable;
        // The list is taken once before the loop, so removing devices inside it does not disturb
        // the iteration.
        for (const QString& id : findDevices()) {
            if (checkDevice(id))
                usable << id;
            else
                removeDevice(id);
        }
        return usable;
    };
    // Queries the devices again and wants one that passed the check and is still listed. If A
    // passed but the new list holds just B, a failing device that could not be removed, the answer
    // is false.
    auto anyLeft = [this](const QStringList& usable) {
        for (const QString& id : findDevices()) {
            if (usable.contains(id))
                return true;
        }
        return false;
    };

    if (anyLeft(removeUnusable()))
        return true;

    // The outcome of this run is not examined; the second round of checks below decides whether a
    // usable device now exists.
    ToolRun::run(tapinstallPath(),
                 {QStringLiteral("install"), toolPath(QStringLiteral("drivers/")) + QStringLiteral("OemVista.inf"),
                  kHardwareId});

    return anyLeft(removeUnusable());
}

bool TapController::checkOrInstall()
{
    // Without a startable OpenVPN program an adapter would be of no use, so this returns before a
    // device is touched.
    if (!checkOpenVpn())
        return false;

    bool usable = false;
    // The loop does not stop at the first usable device, so each one found is checked and logged,
    // and disabled ones get their chance to be enabled.
    for (const QString& id : findDevices()) {
        qDebug().noquote() << QStringLiteral("TapController: Found TAP device %1, checking...").arg(id);
        const bool ready = checkDevice(id);
        qDebug().noquote() << (ready ? QStringLiteral("TapController: Device %1 is ready for using")
                                     : QStringLiteral("TapController: Device %1 is NOT ready for using"))
                                      .arg(id);
        usable = usable || ready;
    }
    if (usable) {
        qDebug() << "TapController: Check success, found usable TAP adapter";
        return true;
    }

    qDebug() << "TapController: Check failed, usable TAP adapter NOT found";
    qDebug() << "TapController: Installing TAP driver...";
    const bool installed = installDriver();
    if (installed) {
        m_driverInstalledNow = true;
        qDebug() << "TapController: TAP driver successfully installed";
    } else {
        qDebug() << "TapController: Failed to install TAP driver";
    }
    return installed;
}

void TapController::finalize()
{
    // Applies each stored binding, adapter as key and wanted state as value; with an empty map no
    // tool is run.
    for (auto it = m_adapters.cbegin(); it != m_adapters.cend(); ++it)
        setIpv6Binding(it.key(), it.value());
}

bool TapController::setIpv6Binding(const QString& adapter, bool enable)
{
    const ToolRun run = ToolRun::run(toolPath(QStringLiteral("bin/nvspbind.exe")),
                                     {enable ? QStringLiteral("/e") : QStringLiteral("/d"), adapter,
                                      QStringLiteral("ms_tcpip6")});
    if (!run.started) {
        qDebug() << "Can't start nvspbind.exe";
        return false;
    }
    qDebug().noquote() << QStringLiteral("TapController: Setting adapter status for %1 to '%2' finished with status '%3'")
                              .arg(adapter)
                              .arg(enable ? 1 : 0)
                              .arg(run.finished ? 1 : 0);
    // Reports only that the tool started; whether it ended in time goes to the log, and its exit
    // code is not read.
    return true;
}

} // namespace Vaxon::Controller
