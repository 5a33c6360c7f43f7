#pragma once

// The DNS-leak guard, created and wired to the tunnel driver and the command channel as the
// application does it, and switched on before each connect request as the pages do.
#include <QObject>
#include <QString>

#include <functional>

class QCommandLineParser;

namespace Vaxon {
namespace Utils {
class DaemonProxyBase;
}
namespace Vaxo {
class DnsKeeper;
class VaxoProcess;
} // namespace Vaxo
} // namespace Vaxon

struct DnsGuardOptions {
    bool enabled = false;
    int tickMs = 0;
    int resendMs = 0;

    static void addTo(QCommandLineParser& parser);
    static DnsGuardOptions from(const QCommandLineParser& parser);
};

class DnsGuard : public QObject
{
public:
    using Print = std::function<void(const QString& kind, const QString& text)>;

    DnsGuard(const DnsGuardOptions& options, Vaxon::Vaxo::VaxoProcess* vaxo, Print print);
    ~DnsGuard() override;

    // When the service has answered for the first time.
    void onChannelReady(Vaxon::Utils::DaemonProxyBase* channel);
    // Right before the connect request.
    void beforeConnect();
    // When disconnect is pressed: the restore that follows is the one to wait for.
    void onDisconnecting();
    // `done` runs once the service has answered the restore sent after the disconnect, or after
    // `timeoutMs`.
    void whenRestored(std::function<void()> done, int timeoutMs = 10000);

    // Every log line of the program: the restore request is known by its number, which only the
    // channel's log shows.
    static void watchLog(const QString& message);

private:
    void onRestoreAnswered(const QString& code);

    static DnsGuard* s_instance;

    DnsGuardOptions m_options;
    Vaxon::Vaxo::VaxoProcess* m_vaxo;
    Print m_print;
    Vaxon::Vaxo::DnsKeeper* m_keeper = nullptr;
    bool m_disconnecting = false;
    bool m_restoreAnswered = false;
    QString m_restoreId;
    std::function<void()> m_restored;
};
