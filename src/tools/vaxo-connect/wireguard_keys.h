#pragma once

// WireGuard for the driver as the application wires it: the key provider's requests go to the
// web API, its answers back to the driver, and the connection waits for a registered key.
#include "vaxo/ping.h"

#include <QObject>
#include <QString>

#include <functional>

class QCommandLineParser;

namespace Vaxon {
class NetworkApi;
namespace Vaxo {
class Settings;
class VaxoProcess;
} // namespace Vaxo
} // namespace Vaxon

struct WireGuardOptions {
    bool enabled = false;
    // The server's public key.
    QString serverKey;
    // The reconnect watch's waits (for either tunnel).
    Vaxon::Vaxo::Ping::Timing pingTiming;

    static void addTo(QCommandLineParser& parser);
    // False (with a message on standard error) when the options do not fit together.
    static bool from(const QCommandLineParser& parser, WireGuardOptions& options);
};

class WireGuardKeys : public QObject
{
public:
    using Print = std::function<void(const QString& kind, const QString& text)>;

    WireGuardKeys(Vaxon::Vaxo::VaxoProcess* vaxo, Vaxon::Vaxo::Settings* settings, QString user, QString password,
                  Print print);
    ~WireGuardKeys() override;

    // Makes a fresh key pair and registers it; `ready` runs once the account holds it.
    void prepare(std::function<void()> ready);
    // The connection waiting for the key is called off; the registration itself goes on.
    void cancel() { m_ready = nullptr; }
    bool isPrepared() const { return m_prepared; }

private:
    Vaxon::Vaxo::VaxoProcess* m_vaxo;
    Vaxon::NetworkApi* m_api;
    QString m_user;
    QString m_password;
    Print m_print;
    std::function<void()> m_ready;
    bool m_prepared = false;
};
