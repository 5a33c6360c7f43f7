#include "route.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QtDebug>

#include "platform/route_table.h"
#include "platform/system_paths.h"

namespace Vaxon::Controller {

const QString Route::kSettingsFileName = QStringLiteral("route.ini");
const QString Route::kGatewayKey = QStringLiteral("RouteGateway");
const QString Route::kInterfaceIndexKey = QStringLiteral("InterfaceIndex");

QString Route::settingsDirectory()
{
    // The machine-wide application data folder plays the part of ProgramData.
    return QString::fromStdString(platform::routeDirectory());
}

QString Route::settingsFilePath()
{
    return settingsDirectory() + QStringLiteral("/") + kSettingsFileName;
}

bool Route::execute(Action action, const QString& gateway, int interfaceIndex, bool* applied)
{
    const QStringList arguments = {action == Action::Add ? QStringLiteral("ADD") : QStringLiteral("DELETE"),
                                   QStringLiteral("0.0.0.0"),
                                   QStringLiteral("MASK"),
                                   QStringLiteral("0.0.0.0"),
                                   gateway,
                                   QStringLiteral("IF"),
                                   QString::number(interfaceIndex),
                                   QStringLiteral("METRIC"),
                                   QString::number(kMetric)};
    qDebug().noquote() << QStringLiteral("Route: Execute process: route, args: %1").arg(arguments.join(QLatin1Char(' ')));

    const platform::RouteChangeResult result = platform::changeDefaultRoute(
        action == Action::Add ? platform::RouteChange::Add : platform::RouteChange::Delete, gateway.toStdString(),
        interfaceIndex, kMetric);
    if (applied != nullptr)
        *applied = result.applied;
    qDebug().noquote() << QStringLiteral("Route: Output : '") + QString::fromStdString(result.message).trimmed()
            + QStringLiteral("', status: ") + (result.finished ? QStringLiteral("true") : QStringLiteral("false"));
    return result.finished;
}

bool Route::add(const QString& gateway, int interfaceIndex)
{
    QString oldGateway;
    int oldIndex = 0;
    if (readSettings(oldGateway, oldIndex)) {
        qDebug() << "Route: Found old settings";
        execute(Action::Delete, oldGateway, oldIndex);
        QFile::remove(settingsFilePath());
    }

    bool applied = false;
    const bool finished = execute(Action::Add, gateway, interfaceIndex, &applied);
    // A route the kernel refused is not in place: saving it would make the next add delete a
    // route that is not ours.
    if (!finished || !applied)
        return false;
    saveSettings(gateway, interfaceIndex);
    return true;
}

bool Route::remove(const QString& gateway, int interfaceIndex)
{
    bool applied = false;
    const bool finished = execute(Action::Delete, gateway, interfaceIndex, &applied);
    // The file lives as long as the route it describes. A delete that failed, or that named
    // another route, leaves the saved one in place: the file stays, so that the next add removes
    // that route before adding its own (with its metric it would otherwise stay for good).
    QString savedGateway;
    int savedIndex = 0;
    if (applied || !loadSettings(savedGateway, savedIndex)
        || !platform::defaultRouteInPlace(savedGateway.toStdString(), savedIndex, kMetric))
        QFile::remove(settingsFilePath());
    return finished;
}

bool Route::loadSettings(QString& gateway, int& interfaceIndex)
{
    gateway.clear();
    interfaceIndex = 0;
    const QString path = settingsFilePath();
    if (!QFile::exists(path))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    gateway = settings.value(kGatewayKey).toString();
    interfaceIndex = settings.value(kInterfaceIndexKey).toInt();
    return true;
}

bool Route::readSettings(QString& gateway, int& interfaceIndex)
{
    if (!loadSettings(gateway, interfaceIndex)) {
        qDebug() << "Route: Settings file does not exists";
        return false;
    }
    qDebug().noquote() << QStringLiteral("DnsManager: Readed settings from: ") + settingsFilePath();
    return true;
}

void Route::saveSettings(const QString& gateway, int interfaceIndex)
{
    const QString directory = settingsDirectory();
    if (!QDir(directory).exists())
        QDir().mkpath(directory);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(kGatewayKey, gateway);
    settings.setValue(kInterfaceIndexKey, interfaceIndex);
    settings.sync();
    qDebug().noquote() << QStringLiteral("Route: Settings saved to: ") + settingsFilePath();
}

} // namespace Vaxon::Controller
