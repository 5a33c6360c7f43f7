#pragma once

#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxybase.h"

#include "wintoolslib/com.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>

class QThread;
class QTimer;

namespace WinToolsLib::Os::Wmi {
class WbemServices;
}

namespace Vaxon {

namespace Utils {
class RemoteProcess;
} // namespace Utils

namespace Vaxo {

// Keeps the machine's DNS servers equal to the VPN's while a tunnel is up: records the user's
// DNS settings before a connection, compares the adapters' servers with the pushed ones every
// tick on a worker thread once connected, asks the service's DNS tool to fix a difference, and
// to put the recorded settings back when the connection ends. It never changes DNS itself.
class DnsKeeper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable NOTIFY enabledFlagChanged)

public:
    // What a scan found about one adapter and its IP configuration.
    struct Adapter {
        QString path;                 // the adapter object's path
        std::wstring setting;         // its configuration object's path
        std::wstring settingId;       // the adapter's GUID in braces
        bool ipEnabled = false;
        std::wstring description;
        WinToolsLib::Com::Variant dnsServerSearchOrder;
        QString connectionId;         // the connection name

        // A copy with its own variant, for a reader on another thread.
        QSharedPointer<Adapter> clone() const;
    };
    using AdapterList = QList<QPair<QSharedPointer<Adapter>, QStringList>>;

    // The user's DNS settings of one adapter as recorded before a connection.
    struct AdapterSettings {
        AdapterSettings(const QString& id, const QString& name, bool autoV4, bool autoV6);

        // "ID=<id>;NAME=<name>;IPV4=<a,b>;IPV6=<c,d>".
        QString serialize() const;

        bool autoV4;
        bool autoV6;
        QStringList ipv4;
        QStringList ipv6; // full form
        QString id;
        QString name;
    };

    // The records joined with "#"; the empty text for none.
    static QString serializeAdapters(const QList<AdapterSettings>& settings);

    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kResendMs = 5000;

    // `tickIntervalMs` and `resendMs` other than the defaults are for tests.
    explicit DnsKeeper(Utils::DaemonProxyBase* channel, QObject* parent = nullptr,
                       int tickIntervalMs = kTickIntervalMs, int resendMs = kResendMs);
    ~DnsKeeper() override;

    bool enable() const { return m_enable; }
    void setEnable(bool enable);

    // Scans the adapters and logs their current DNS servers.
    void readCurrentDns();

    // ---- The machine's adapters and DNS settings -----------------------------------------------
    void getAdapters(const std::function<void(const AdapterList&)>& completion);
    void getAllNetIfList(const std::function<void(const AdapterList&)>& completion);
    QList<AdapterSettings> readAdapterSettings();
    QStringList currentDns();
    static QStringList dnsServersIPv4(const Adapter& adapter, bool sort);
    static QStringList dnsServersIPv6(const QString& guid, bool sort);
    static bool isAutoDns(const QString& guid, bool ipv4);
    static bool removeDnsServers(const QString& guid, const QString& familyKey, const QStringList& remove);
    bool forceRestore(const AdapterList& adapters);

signals:
    void dnsProcessFinished(bool ok);
    void enabledFlagChanged(bool enabled);
    void proxyAddress(QStringList* list, ushort index, QString address);

public slots:
    void cleanVaxoDNS();
    void onDnsIPv6Pushed(bool isPushed);
    void onNativeVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void setAlternateDns(ushort index, QString address);
    QString makeNameserverDNSList();
    void onThreadStop();
    void onTimerTick();

private:
    using Completion = std::function<void(bool)>;

    void checkDns();
    void FixDns(const AdapterList& adapters);
    void onFixResult(bool ok);
    void restoreDns(const AdapterList& adapters, const Completion& completion = Completion());
    void restoreAndClear(const Completion& completion = Completion());
    void dropCache();
    QStringList cachedCurrentDns();
    QString dnsListText() const;
    void replaceProcess(Utils::RemoteProcess* next);
    void setAdapters(const AdapterList& adapters);
    AdapterList adaptersCopy() const;
    QStringList currentDnsOf(const AdapterList& adapters);
    static void lookupSettings(const WinToolsLib::Os::Wmi::WbemServices& services, Adapter& adapter);
    void updateExpectedDns();

    QTimer* m_timer = nullptr;
    QThread* m_thread = nullptr;
    // Also the keeper's parent: while the channel is being destroyed it destroys the keeper,
    // and by then this pointer is null, so nothing is sent into the half-destroyed channel.
    QPointer<Utils::DaemonProxyBase> m_channel;
    int m_resendMs = kResendMs;

    // GUI thread only.
    QStringList m_alternateDns;
    bool m_enable = false;
    QList<AdapterSettings> m_savedSettings;
    AdapterList m_savedAdapters;

    // Shared with the worker thread, under m_mutex: the adapter list (the tick works on deep
    // copies), the cached current DNS list, the recorded settings text and the VPN's DNS lists
    // (copied from ConnectionSettings on the GUI thread, which owns that object).
    mutable QMutex m_mutex;
    AdapterList m_adapters;
    QStringList m_currentDnsCache;
    // The resolver's servers when the cache was filled (platform::resolverServersMark).
    std::string m_currentDnsCacheMark;
    QString m_savedSettingsText;
    QStringList m_expectedDns;
    QStringList m_expectedIPv4;
    QStringList m_expectedIPv6;

    std::atomic<bool> m_ipv6Pushed { false };
    std::atomic<bool> m_waitingForDnsOk { false };

    // Worker thread only. The time of the last fix is kept on the monotonic clock: a wall clock
    // set back would otherwise hold a repeat back for as long as it was set back.
    QString m_lastFixCommand;
    QElapsedTimer m_lastFixTime;

    QMutex m_processMutex;
    Utils::RemoteProcess* m_process = nullptr;

    // The worker's view of the channel: it sends only while the channel is not being destroyed
    // (its destroyed signal sets the flag under the lock).
    QMutex m_channelMutex;
    Utils::DaemonProxyBase* m_workerChannel = nullptr;
    bool m_channelGone = false;
};

} // namespace Vaxo
} // namespace Vaxon
