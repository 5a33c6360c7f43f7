#pragma once

// The kill-switch controller, the default route control and the IPv6 binding control, created
// and wired to the tunnel driver and the command channel as the application does it.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QCommandLineParser;

namespace Vaxon {
namespace Utils {
class DaemonProxyBase;
}
namespace Vaxo {
class FireWallController;
class Ipv6BindingControl;
class Route;
class Settings;
class VaxoProcess;
} // namespace Vaxo
} // namespace Vaxon

struct SenderOptions {
    bool killSwitch = false;
    bool routeControl = false;
    bool ipv6Binding = false;
    // The connection's IPv6 choice (the account's IPv6 switch).
    bool ipv6 = false;

    static void addTo(QCommandLineParser& parser);
    static SenderOptions from(const QCommandLineParser& parser);
    bool any() const { return killSwitch || routeControl || ipv6Binding; }
};

class Senders : public QObject
{
public:
    using Print = std::function<void(const QString& kind, const QString& text)>;

    Senders(const SenderOptions& options, Vaxon::Vaxo::VaxoProcess* vaxo, Vaxon::Vaxo::Settings* settings,
            Print print);
    // Gives the IPv6 bindings back, as the application's quit does.
    ~Senders() override;

    // When the channel is made (the application makes the binding control with it).
    void onChannelCreated(Vaxon::Utils::DaemonProxyBase* channel);
    // When the service has answered for the first time.
    void onChannelReady(Vaxon::Utils::DaemonProxyBase* channel);
    // `done` runs once the kill switch has no request with the service any more, or after
    // `timeoutMs`.
    void whenSettled(std::function<void()> done, int timeoutMs = 20000);

private:
    void onState(int state);
    void checkSettled();

    SenderOptions m_options;
    Vaxon::Vaxo::VaxoProcess* m_vaxo;
    Vaxon::Vaxo::Settings* m_settings;
    Print m_print;
    std::unique_ptr<Vaxon::Vaxo::Ipv6BindingControl> m_ipv6;
    Vaxon::Vaxo::FireWallController* m_firewall = nullptr;
    Vaxon::Vaxo::Route* m_route = nullptr;
    std::function<void()> m_settled;
};
