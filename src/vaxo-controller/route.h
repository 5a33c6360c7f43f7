#pragma once

#include <QString>

namespace Vaxon::Controller {

// The IPv4 default route of the `route` command, and the state file that remembers the route it
// added, so that the next add first removes it.
class Route {
public:
    static const QString kSettingsFileName;
    static const QString kGatewayKey;
    static const QString kInterfaceIndexKey;
    static constexpr unsigned kMetric = 999;

    enum class Action { Add, Delete };

    // Replaces the route this command added before (if any) with one via `gateway`; true only
    // when the kernel took the new route, which is then saved.
    bool add(const QString& gateway, int interfaceIndex);
    // Removes the route via `gateway`; forgets the saved route once that is no longer in place.
    // True when the change finished.
    bool remove(const QString& gateway, int interfaceIndex);

    // True when the change finished in time; `applied` tells whether the kernel made it.
    bool execute(Action action, const QString& gateway, int interfaceIndex, bool* applied = nullptr);
    bool readSettings(QString& gateway, int& interfaceIndex);
    // readSettings without its log lines.
    bool loadSettings(QString& gateway, int& interfaceIndex);
    void saveSettings(const QString& gateway, int interfaceIndex);

    static QString settingsDirectory();
    static QString settingsFilePath();
};

} // namespace Vaxon::Controller
