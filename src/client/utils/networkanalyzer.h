#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Vaxon {

class NetworkControllerWin;

// Watches the machine's other network connections while a tunnel is up. A thread of its own
// lists the adapters every poll interval; once the tunnel's own address has been seen on an
// adapter, a move of the tunnel's default route, a default route outside the tunnel that went
// away and is back (isRouteChanged, as a move), or a change of the other addresses is reported
// through stateChanged, which reaches receivers on other threads queued, in order.
class NetworkAnalyzer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{5000};

    // Starts the poll thread at once. `lister` defaults to the process-wide controller's.
    explicit NetworkAnalyzer(QObject* parent = nullptr, std::chrono::milliseconds pollInterval = kPollInterval,
                             std::shared_ptr<NetworkControllerWin> lister = nullptr);
    // Stops and joins the poll thread.
    ~NetworkAnalyzer() override;

    // The analyzer the program's main function made known, for the reachability relay; null
    // before that and after the analyzer is gone.
    static void publish(NetworkAnalyzer* analyzer);
    static NetworkAnalyzer* published();

signals:
    void stateChanged(bool online, bool isRouteChanged);

public slots:
    // Forget the tunnel address and the remembered default route; stop watching.
    void reset();
    // Remember the tunnel's IPv4 address and start watching.
    void setVpnIP(const QString& ip);

private:
    using Route = QPair<QString, QString>; // adapter name and gateway

    void run();
    void poll();

    const std::chrono::milliseconds m_pollInterval;
    const std::shared_ptr<NetworkControllerWin> m_lister;

    std::mutex m_mutex; // guards everything below against the poll thread
    const bool m_online = true;
    QMap<int, QString> m_lastAddresses;
    Route m_route;
    bool m_hasVpnAddress = false;
    QString m_vpnAddress;

    // Whether the tunnel address has been seen on an adapter since it was set; poll thread only.
    bool m_primed = false;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stop = false;
    std::thread m_thread; // last: started once everything above exists
};

} // namespace Vaxon
