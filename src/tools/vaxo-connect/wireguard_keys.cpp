/*
 * Carries WireGuard key requests from the driver to the web API and the answer to a key
 * registration back to the driver. The constructor turns WireGuard on in the settings and makes
 * the connections, so prepare has only to store the callback and ask the driver for a key. The
 * callback runs when a registration succeeds and the driver reports its provider ready.
 */
#include "wireguard_keys.h"

#include "app/networkapi.h"

#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include <QCommandLineParser>

#include <cstdio>

using Vaxon::NetworkApi;
using Vaxon::Vaxo::VaxoProcess;

void WireGuardOptions::addTo(QCommandLineParser& parser)
{
    parser.addOptions({ { "wireguard", "Connect through WireGuard with a key registered at the web API." },
                        { "wireguard-key", "The server's WireGuard public key.", "key" },
                        { "echo-timeout-ms", "The reconnect watch's echo timeout.", "ms" },
                        { "network-timeout-ms", "The reconnect watch's network timeout.", "ms" } });
}

bool WireGuardOptions::from(const QCommandLineParser& parser, WireGuardOptions& options)
{
    options.enabled = parser.isSet("wireguard");
    options.serverKey = parser.value("wireguard-key");
    // Timings are replaced only when given, so the defaults of Ping::Timing stand otherwise.
    if (parser.isSet("echo-timeout-ms"))
        options.pingTiming.echoTimeoutMs = parser.value("echo-timeout-ms").toInt();
    if (parser.isSet("network-timeout-ms"))
        options.pingTiming.networkTimeoutMs = parser.value("network-timeout-ms").toInt();
    if (options.enabled && options.serverKey.isEmpty()) {
        std::fprintf(stderr, "vaxo-connect: --wireguard needs the server's --wireguard-key\n");
        return false;
    }
    return true;
}

WireGuardKeys::WireGuardKeys(VaxoProcess* vaxo, Vaxon::Vaxo::Settings* settings, QString user, QString password,
                             Print print)
    : m_vaxo(vaxo)
    , m_api(new NetworkApi(this))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_print(std::move(print))
{
    settings->setWireguardUse(true);
    connect(vaxo, &VaxoProcess::updateKey, this, [this](uint32_t id, const QString& key) {
        // An id of 0 means there is no registered key to replace, so the key is added; with
        // another id that entry is updated.
        m_print("key", QStringLiteral("register %1").arg(id));
        if (id != 0)
            m_api->requestWireguardKeyUpdate(m_user, m_password, id, key);
        else
            m_api->requestWireguardKeyAdd(m_user, m_password, key);
    });
    connect(m_api, &NetworkApi::requestWireguardKeyAddFinished, this,
            [this](bool success, int code, uint32_t id, const QString& ipv4, const QString& ipv6) {
                m_print("key", QStringLiteral("%1 %2 %3").arg(success ? "registered" : "refused").arg(code).arg(id));
                // The driver takes the answer before isProviderReady is asked, so the check sees
                // the state the answer led to. This happens after cancel too; then m_ready is
                // empty and m_prepared stays as it was.
                m_vaxo->setKeyInfo(success, code, id, ipv4, ipv6, 0);
                if (m_ready && success && m_vaxo->isProviderReady()) {
                    m_prepared = true;
                    // Moved out and cleared first, so a later registration answer does not start
                    // the connection a second time.
                    std::function<void()> ready = std::move(m_ready);
                    m_ready = nullptr;
                    ready();
                }
            });
    connect(vaxo, &VaxoProcess::showVPNInfo, this, [this](const QString& text) { m_print("info", text); });
}

WireGuardKeys::~WireGuardKeys() = default;

void WireGuardKeys::prepare(std::function<void()> ready)
{
    // Stored before the driver is asked, so the callback is in place however soon the answer
    // comes.
    m_ready = std::move(ready);
    m_vaxo->onPrepareWireguard(QStringList());
}
