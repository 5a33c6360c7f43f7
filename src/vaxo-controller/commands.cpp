/*
 * Runs one controller command and turns its outcome into an exit code. runCommand matches the
 * first argument exactly and hands the rest to the commands that take arguments. Driver and
 * adapter work goes through the shared TapController and TapConnection, default routes through
 * Route; the functions here check arguments and set the order of calls. Missing or malformed
 * arguments give kExitWrongArguments, but an unusable entry in an adapter list is skipped without
 * affecting the exit code.
 */
#include "commands.h"

#include <QtDebug>

#include <string>

#include "platform/ipv6_binding.h"
#include "route.h"
#include "simplelog.h"
#include "tapconnection.h"
#include "tapcontroller.h"
#include "utils/utils.h"

namespace Vaxon::Controller {

int runInit()
{
    return TapController::instance().checkOrInstall() ? kExitSuccess : kExitFailure;
}

int runInstall()
{
    SimpleLog::init(QStringLiteral("tap-driver-installation.log"), false);
    TapController& controller = TapController::instance();
    if (!controller.checkOrInstall())
        return kExitFailure;
    TapConnection connection;
    // The update runs only when this call did not just install the driver. Neither it nor the
    // renaming is checked, so once checkOrInstall has succeeded the command reports success.
    if (!controller.driverInstalledNow())
        connection.updateDrivers();
    if (connection.hasSingleAdapter())
        connection.renameConnection();
    return kExitSuccess;
}

int runFinalize()
{
    TapController::instance().finalize();
    return kExitSuccess;
}

// The adapters that are skipped are named up to this many; a list of thousands of names would
// otherwise write a line for each.
constexpr int kMaxNamedSkips = 16;

int runIpv6Binding(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        qDebug() << "Wrong args. Allowed options are 'enable' and 'disable'";
        return kExitWrongArguments;
    }
    // Only the first argument is read, in the form "eth0:enable,eth1:disable". An entry without
    // exactly one colon, such as the empty one between two commas, is passed over silently and not
    // counted in `skipped`.
    const QStringList entries = arguments.first().split(QLatin1Char(','), Qt::KeepEmptyParts);
    int skipped = 0;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            continue;
        const QString& adapter = parts.at(0);
        // The entry becomes a path below the kernel's per-link settings: only a real link may
        // be named, never "all", "default" or anything that leaves the folder.
        std::string interfaceName;
        if (!platform::resolveAdapter(adapter.toStdString(), interfaceName)) {
            if (++skipped <= kMaxNamedSkips)
                qDebug() << "TapController: Skipping adapter" << adapter << "- not a network adapter of this machine";
            continue;
        }
        // Any word other than exactly "enable" turns the binding off, including "Enable" and an
        // empty one.
        TapController::instance().setIpv6Binding(adapter, parts.at(1) == QLatin1String("enable"));
    }
    // With 20 unknown adapters, 16 have been named above and this line reports the other 4.
    if (skipped > kMaxNamedSkips)
        qDebug().noquote() << QStringLiteral("TapController: Skipped %1 more adapters that are not network adapters "
                                             "of this machine").arg(skipped - kMaxNamedSkips);
    return kExitSuccess;
}

int runRoute(const QStringList& arguments)
{
    if (arguments.size() < 3) {
        qDebug() << "Wrong arg count for 'route' command!";
        return kExitWrongArguments;
    }
    const QString& verb = arguments.at(0);
    const QString& gateway = arguments.at(1);
    // Text that is not a number counts as interface 0.
    const int interfaceIndex = arguments.at(2).toInt();
    if (interfaceIndex < 0 || !Utils::isValidIPv4(gateway)) {
        qDebug() << "Wrong args for 'route' command!";
        return kExitWrongArguments;
    }
    Route route;
    // Any verb other than "add" is taken as a removal.
    const bool done = verb == QLatin1String("add") ? route.add(gateway, interfaceIndex)
                                                   : route.remove(gateway, interfaceIndex);
    return done ? kExitSuccess : kExitFailure;
}

int runCommand(const QString& programName, const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        qDebug().noquote().nospace() << "Usage: " << programName << " <command>";
        return kExitUsage;
    }
    const QString& command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("init"))
        return runInit();
    if (command == QLatin1String("install"))
        return runInstall();
    if (command == QLatin1String("finalize"))
        return runFinalize();
    if (command == QLatin1String("ms_tcpip6"))
        return runIpv6Binding(rest);
    if (command == QLatin1String("route"))
        return runRoute(rest);
    qDebug() << "Unknown command";
    return kExitWrongArguments;
}

} // namespace Vaxon::Controller
