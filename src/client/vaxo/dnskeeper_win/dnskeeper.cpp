/*
 * Turns tunnel state changes into DNS work split over two threads. Prepare records the adapters
 * and their settings; Connected rescans and starts the worker, whose timer compares the servers in
 * use with the expected ones and, on a difference, sends a "setdns" command with "$save:" over the
 * service channel. Another state ends the worker, and its end brings restoreAndClear back on the
 * keeper's own thread, which sends the recorded text with "$reset:". Lists used by both threads
 * sit behind m_mutex, the current remote process behind m_processMutex and the worker's channel
 * pointer behind m_channelMutex.
 */
#include "vaxo/dnskeeper_win/dnskeeper.h"

#include "vaxo/connectionsettings.h"

#include "utils/constants.h"
#include "utils/daemonproxybase.h"
#include "utils/remoteprocess.h"
#include "utils/utils.h"

#include "platform/resolver_config.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace Vaxon {
namespace Vaxo {

namespace {

// Counts ticks across every keeper of the process; every 16th tick drops the cached DNS list,
// so a change that the resolver file does not show (an adapter going up or down) is seen within
// about 16 ticks. A change of the file itself is seen at the next tick (cachedCurrentDns).
std::atomic<int> tickCounter { 0 };

// Three nested levels of one text: adapter records, the fields of a record, the addresses of a
// field. Nothing is escaped, so ids and names must not contain these characters.
const QString kFieldSeparator = QString(QLatin1Char(Utils::kAdapterFieldSeparator));
const QString kAdapterSeparator = QString(QLatin1Char(Utils::kAdapterSeparator));
const QString kAddressSeparator = QString(QLatin1Char(Utils::kAddressSeparator));

QString stateName(VaxoProcess::State state)
{
    const auto index = static_cast<std::size_t>(state);
    return index < Utils::connectionStateNames.size() ? QString::fromLatin1(Utils::connectionStateNames[index])
                                                       : QString::number(state);
}

QStringList withoutEmpty(const QStringList& list)
{
    QStringList result;
    for (const QString& entry : list)
        if (!entry.isEmpty())
            result << entry;
    return result;
}

} // namespace

// ---- Records -------------------------------------------------------------------------------------

QSharedPointer<DnsKeeper::Adapter> DnsKeeper::Adapter::clone() const
{
    auto copy = QSharedPointer<Adapter>::create();
    copy->path = path;
    copy->setting = setting;
    copy->settingId = settingId;
    copy->ipEnabled = ipEnabled;
    copy->description = description;
    copy->dnsServerSearchOrder = WinToolsLib::Com::Variant(&dnsServerSearchOrder.Get());
    copy->connectionId = connectionId;
    return copy;
}

DnsKeeper::AdapterSettings::AdapterSettings(const QString& id, const QString& name, bool autoV4, bool autoV6)
    : autoV4(autoV4), autoV6(autoV6), id(id), name(name)
{
}

QString DnsKeeper::AdapterSettings::serialize() const
{
    return QStringList { QStringLiteral("ID=") + id, QStringLiteral("NAME=") + name,
                         QStringLiteral("IPV4=") + ipv4.join(kAddressSeparator),
                         QStringLiteral("IPV6=") + ipv6.join(kAddressSeparator) }
        .join(kFieldSeparator);
}

QString DnsKeeper::serializeAdapters(const QList<AdapterSettings>& settings)
{
    QStringList records;
    for (const AdapterSettings& record : settings)
        records << record.serialize();
    return records.join(kAdapterSeparator);
}

// ---- Life ----------------------------------------------------------------------------------------

DnsKeeper::DnsKeeper(Utils::DaemonProxyBase* channel, QObject* parent, int tickIntervalMs, int resendMs)
    : QObject(parent), m_channel(channel), m_resendMs(resendMs), m_workerChannel(channel), m_channelGone(channel == nullptr)
{
    m_thread = new QThread(this);
    // Has no parent, because Qt refuses to move an object with a parent to another thread; the
    // destructor deletes it by hand.
    m_timer = new QTimer;
    m_timer->setInterval(tickIntervalMs);
    m_timer->moveToThread(m_thread);

    connect(this, &DnsKeeper::enabledFlagChanged, this, [](bool enabled) {
        qDebug().noquote() << QStringLiteral("DnsKeeper: enabledFlagChanged: Prevent DNS leaks was %1 in client settings by user")
                                  .arg(Utils::boolToWord(enabled, Utils::EnabledDisabled));
    }, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, this, &DnsKeeper::onThreadStop);
    // Direct, so the slot runs in the timer's thread; an automatic connection would queue each
    // tick, adapter queries included, into the keeper's thread.
    connect(m_timer, &QTimer::timeout, this, &DnsKeeper::onTimerTick, Qt::DirectConnection);
    connect(m_thread, &QThread::started, m_timer, QOverload<>::of(&QTimer::start));
    // The timer belongs to the worker: it is stopped there, while the thread still has its loop.
    connect(m_thread, &QThread::finished, m_timer, &QTimer::stop, Qt::DirectConnection);

    if (channel != nullptr)
        connect(channel, &QObject::destroyed, this, [this] {
            // Taking the lock makes the channel's destruction wait for a FixDns that is using the
            // pointer; a later FixDns finds the flag set. A queued connection would set it too
            // late.
            QMutexLocker lock(&m_channelMutex);
            m_channelGone = true;
            m_workerChannel = nullptr;
        }, Qt::DirectConnection);

    // The tick runs on the worker, but ConnectionSettings belongs to the GUI thread: the keeper
    // reads the VPN's lists from its own copy, refreshed whenever they change.
    const auto& settings = ConnectionSettings::instance();
    connect(&settings, &ConnectionSettings::DNSListChanged, this, &DnsKeeper::updateExpectedDns);
    connect(&settings, &ConnectionSettings::ipv4DNSListChanged, this, &DnsKeeper::updateExpectedDns);
    connect(&settings, &ConnectionSettings::ipv6DNSListChanged, this, &DnsKeeper::updateExpectedDns);
    updateExpectedDns();
}

DnsKeeper::~DnsKeeper()
{
    disconnect(m_timer, nullptr, nullptr, nullptr);
    disconnect(this, &DnsKeeper::enabledFlagChanged, nullptr, nullptr);
    bool stopped = true;
    if (m_thread->isRunning()) {
        qDebug().noquote() << "DnsKeeper: DNS monitoring thread is running, will be stopped now";
        // The restore follows below; the thread's end must not send one of its own. Its timer
        // still stops in the thread as it ends.
        disconnect(m_thread, &QThread::finished, this, &DnsKeeper::onThreadStop);
        disconnect(m_thread, &QThread::started, nullptr, nullptr);
        // Takes effect when the event loop regains control, so after a tick in progress. The
        // destructor can block here for up to 3 s, and for another 3 s after terminate().
        m_thread->quit();
        m_thread->wait(3000);
        if (m_thread->isRunning()) {
            qDebug().noquote() << "DnsKeeper: DNS monitoring thread is running still";
            m_thread->terminate();
            m_thread->wait(3000);
        }
        stopped = !m_thread->isRunning();
        qDebug().noquote().nospace() << "DnsKeeper: DNS monitoring thread finished: " << Utils::boolToString(stopped);
        // Sent after the wait, so that a last tick does not follow the restore with a new fix. If
        // the worker was not running, the destructor sends no restore.
        restoreAndClear([](bool) {});
    }
    // Objects of a stopped worker may go from here; one whose thread still runs is left alone.
    if (stopped) {
        delete m_timer;
        QMutexLocker lock(&m_processMutex);
        delete m_process;
        m_process = nullptr;
    }
}

void DnsKeeper::setEnable(bool enable)
{
    // Setting the same value again emits nothing. The switch itself neither starts nor stops the
    // worker: onNativeVaxoStateChanged reads the flag at the next state change.
    if (enable == m_enable)
        return;
    m_enable = enable;
    emit enabledFlagChanged(enable);
    dropCache();
}

void DnsKeeper::updateExpectedDns()
{
    const auto& settings = ConnectionSettings::instance();
    QMutexLocker lock(&m_mutex);
    m_expectedDns = settings.DNSList();
    m_expectedIPv4 = settings.ipv4DNSList();
    m_expectedIPv6 = settings.ipv6DNSList();
}

// ---- Shared state ------------------------------------------------------------------------------

void DnsKeeper::dropCache()
{
    // The mark can stay, since an empty list already counts as a miss in cachedCurrentDns. The
    // mutex is not recursive: a caller must not hold it.
    QMutexLocker lock(&m_mutex);
    m_currentDnsCache.clear();
}

void DnsKeeper::setAdapters(const AdapterList& adapters)
{
    QMutexLocker lock(&m_mutex);
    m_adapters = adapters;
}

DnsKeeper::AdapterList DnsKeeper::adaptersCopy() const
{
    // Copying just the list would share the Adapter objects behind its pointers, and
    // lookupSettings writes into them; with clones each caller fills in its own records.
    QMutexLocker lock(&m_mutex);
    AdapterList copy;
    for (const auto& entry : m_adapters)
        copy.append(qMakePair(entry.first->clone(), entry.second));
    return copy;
}

// The cache spares the adapter queries, not the notice of a change: the servers they report
// come from the resolver file, which is cheap to look at, so a cache filled before the file
// changed is dropped at the next tick rather than at the next 16th. The mark is taken before
// the queries, so a change while they run is seen at the next tick too.
QStringList DnsKeeper::cachedCurrentDns()
{
    const std::string mark = platform::resolverServersMark();
    {
        QMutexLocker lock(&m_mutex);
        if (!m_currentDnsCache.isEmpty() && m_currentDnsCacheMark == mark)
            return m_currentDnsCache;
    }
    // Runs without the lock, so that the other thread is not held up by the adapter queries. An
    // empty result is stored but not reused: the next call queries again.
    const QStringList current = currentDnsOf(adaptersCopy());
    QMutexLocker lock(&m_mutex);
    m_currentDnsCache = current;
    m_currentDnsCacheMark = mark;
    return current;
}

QStringList DnsKeeper::currentDns()
{
    return currentDnsOf(adaptersCopy());
}

QString DnsKeeper::dnsListText() const
{
    QMutexLocker lock(&m_mutex);
    QString list = m_expectedIPv4.join(kAddressSeparator);
    if (m_ipv6Pushed && !m_expectedIPv6.isEmpty())
        list += kAddressSeparator + m_expectedIPv6.join(kAddressSeparator);
    return list;
}

// Takes ownership of the new process. The worker's fix and the keeper's restore share the one
// slot, so each replaces the other's; the old process is disposed of after the lock is released.
void DnsKeeper::replaceProcess(Utils::RemoteProcess* next)
{
    Utils::RemoteProcess* previous;
    {
        QMutexLocker lock(&m_processMutex);
        previous = m_process;
        m_process = next;
    }
    if (previous == nullptr)
        return;
    // A process made on the other thread may have a reply on its way there: it goes in its
    // own thread, or at once when that thread has ended.
    if (previous->thread()->isRunning())
        previous->deleteLater();
    else
        delete previous;
}

// ---- Slots ---------------------------------------------------------------------------------------

void DnsKeeper::onDnsIPv6Pushed(bool isPushed)
{
    dropCache();
    m_ipv6Pushed = isPushed;
    qDebug().noquote() << QStringLiteral("DnsKeeper: DNS IPv6 %1(%2)")
                              .arg(Utils::boolToWord(isPushed, Utils::ActivatedInactivated))
                              .arg(isPushed ? 1 : 0);
}

void DnsKeeper::onNativeVaxoStateChanged(VaxoProcess::State state)
{
    qDebug().noquote() << QStringLiteral("DnsKeeper: Prevent DNS leaks is %1 in client settings")
                              .arg(Utils::boolToWord(m_enable, Utils::EnabledDisabled))
                       << stateName(state) << "DNS addresses:" << m_alternateDns;
    dropCache();
    // Addresses accepted while the option was on can outlast its being switched off, and then
    // still need the handling below.
    if (!m_enable && m_alternateDns.isEmpty())
        return;

    // The record has to be taken before the tunnel changes the servers, else the VPN's own would
    // later be put back.
    if (state == VaxoProcess::Prepare) {
        bool empty;
        {
            QMutexLocker lock(&m_mutex);
            empty = m_adapters.isEmpty();
        }
        if (empty)
            getAdapters([this](const AdapterList& adapters) { setAdapters(adapters); });
        // This also publishes the adapter list with the details it looked up, so the copy on the
        // next line has to follow it.
        m_savedSettings = readAdapterSettings();
        m_savedAdapters = adaptersCopy();
        {
            QMutexLocker lock(&m_mutex);
            m_savedSettingsText = serializeAdapters(m_savedSettings);
        }
        qDebug().noquote() << "DnsKeeper: User DNS settings saved";
    }

    // A state other than Connected ends a running worker, whose finished signal then triggers the
    // restore, so none is sent here. A repeated Connected leaves the watch as it is.
    if (m_thread->isRunning()) {
        if (state != VaxoProcess::Connected)
            m_thread->quit();
        return;
    }
    if (state == VaxoProcess::Connected) {
        m_waitingForDnsOk = true;
        // With the option off, the received addresses alone led here, and one check is made
        // instead of a repeating one. The timer belongs to the worker and may be set from here
        // because that thread is not running.
        m_timer->setSingleShot(!m_alternateDns.isEmpty() && !m_enable);
        qDebug().noquote() << "DnsKeeper: Restarting timer to continously check for change of DNS IP addresses";
        getAdapters([this](const AdapterList& adapters) { setAdapters(adapters); });
        m_thread->start(QThread::InheritPriority);
        qDebug().noquote() << "DnsKeeper: Monitoring was started";
    } else {
        // Prepare passes through here too, so the adapter list is empty again afterwards and
        // Connected has to scan anew; the recorded text is kept.
        restoreAndClear();
    }
}

void DnsKeeper::setAlternateDns(ushort index, QString address)
{
    dropCache();
    if (!m_enable) {
        qWarning().noquote() << "DnsKeeper: Prevent DNS leaks is disabled, but VAXO’s DNS addresses were received anyway:"
                             << index << address;
        return;
    }
    if (m_thread->isRunning()) {
        emit proxyAddress(&m_alternateDns, index, address);
        return;
    }
    qDebug().noquote() << "DnsKeeper: Setting DNS address...  Index:" << index << "Ip:" << address
                       << "DNS list size:" << m_alternateDns.size();
    // On the list {A, B}, index 1 with C gives {A, C}, and index 0 with an empty address gives
    // {B}, which moves later entries down by one.
    if (index < m_alternateDns.size()) {
        if (address.isEmpty())
            m_alternateDns.removeAt(index);
        else
            m_alternateDns[index] = address;
    } else if (!address.isEmpty()) {
        // The index is not kept past the end: index 5 with C on {A, B} gives {A, B, C}. An empty
        // address past the end is ignored.
        m_alternateDns.append(address);
    }
}

QString DnsKeeper::makeNameserverDNSList()
{
    QString text = QStringLiteral("\"");
    for (const QString& address : ConnectionSettings::instance().DNSList())
        if (!address.isEmpty())
            text += QStringLiteral("nameserver ") + address + QLatin1Char('\n');
    return text + QLatin1Char('"');
}

void DnsKeeper::onThreadStop()
{
    qDebug().noquote() << "DnsKeeper: Stopping DNS monitoring thread";
    restoreAndClear();
}

void DnsKeeper::readCurrentDns()
{
    dropCache();
    getAdapters([this](const AdapterList& adapters) { setAdapters(adapters); });
    qDebug().noquote().nospace() << "DnsKeeper: Current DNS is " << currentDns();
}

// ---- The watch (worker thread) -----------------------------------------------------------------

void DnsKeeper::onTimerTick()
{
    // Counts 1 to 15 pass; 16 resets the counter and drops the cache. At the default 1000 ms that
    // is about every 16 s for one keeper.
    if (++tickCounter > 15) {
        tickCounter = 0;
        dropCache();
    }
    checkDns();
}

void DnsKeeper::checkDns()
{
    QStringList current = cachedCurrentDns();
    QStringList expected;
    {
        QMutexLocker lock(&m_mutex);
        expected = m_expectedDns;
    }
    // Sorted so that order plays no part: {B, A} matches {A, B}. A server too many is a mismatch
    // like a missing one, which is how a foreign server beside the VPN's is noticed.
    std::sort(current.begin(), current.end());
    std::sort(expected.begin(), expected.end());
    const bool match = current == expected;
    if (match) {
        // exchange() clears the flag as it reads it, so success is reported once and not at each
        // matching tick.
        if (m_waitingForDnsOk.exchange(false)) {
            qDebug().noquote() << "DnsKeeper: DNS is OK";
            emit dnsProcessFinished(true);
        }
        return;
    }
    qDebug().noquote().nospace() << "DnsKeeper: Wrong DNS addresses detected, expected: " << withoutEmpty(expected)
                                 << ", current: " << current;
    FixDns(adaptersCopy());
    dropCache();
}

void DnsKeeper::FixDns(const AdapterList& adapters)
{
    if (adapters.isEmpty()) {
        onFixResult(true);
        return;
    }
    // Held until the function returns, so the channel's destruction cannot complete while the
    // process is being connected and started. m_mutex and m_processMutex are taken inside it; code
    // holding one of those must not ask for this one, or the threads could deadlock.
    QMutexLocker channelLock(&m_channelMutex);
    if (m_channelGone) {
        channelLock.unlock();
        onFixResult(false);
        return;
    }
    Utils::DaemonProxyBase* channel = m_workerChannel;
    const QString dnsList = dnsListText();
    QString settingsText;
    {
        QMutexLocker lock(&m_mutex);
        settingsText = m_savedSettingsText;
    }
    const QString command = QStringLiteral("setdns ") + dnsList + QStringLiteral("$save:") + settingsText;

    // The first call starts the clock and measures about 0 ms, yet still sends, because the
    // remembered command is empty and so differs.
    if (!m_lastFixTime.isValid())
        m_lastFixTime.start();
    const qint64 elapsedMs = m_lastFixTime.elapsed();
    // With the defaults, an unchanged command is held back at the 1000 ms ticks until 5000 ms have
    // passed since the last send, then goes out again. A changed command does not wait.
    if (command == m_lastFixCommand && elapsedMs < m_resendMs) {
        qDebug().noquote().nospace() << "DnsKeeper: FixDns: already sent, wait for reply: " << elapsedMs / 1000;
        return;
    }
    qDebug().noquote().nospace() << "DnsKeeper: FixDns: " << dnsList << ", restore settings: "
                                 << (settingsText.isEmpty() ? QStringLiteral("empty") : settingsText);

    // Made on the worker: its request reaches the channel queued, and its replies come back
    // queued into this thread.
    auto* process = new Utils::RemoteProcess(QStringLiteral("setdns"));
    connect(process, &Utils::RemoteProcess::executeCommand, channel, &Utils::DaemonProxyBase::sendCommand);
    connect(channel, &Utils::DaemonProxyBase::processOutput, process, &Utils::RemoteProcess::onProcessOutput);
    // With the process as context, the handler runs in the worker, where the process was made, and
    // is dropped when the process is deleted.
    connect(process, &Utils::RemoteProcess::error, process, [this](int code) {
        qWarning().noquote().nospace() << "DnsKeeper: FixDns, setdns error: " << code;
        onFixResult(false);
    });
    connect(process, &Utils::RemoteProcess::finished, process, [this](int code) {
        emit dnsProcessFinished(code == 0);
        onFixResult(code == 0);
    });
    replaceProcess(process);
    process->start(command);
    m_lastFixTime.start();
    m_lastFixCommand = command;
}

void DnsKeeper::onFixResult(bool ok)
{
    dropCache();
    m_waitingForDnsOk = false;
    if (ok)
        qDebug().noquote() << "DnsKeeper: Setting up VAXO DNS addresses succeeded";
    else
        qWarning().noquote() << "DnsKeeper: Setting up VAXO DNS addresses failed";
}

// ---- Restore (GUI thread) ----------------------------------------------------------------------

void DnsKeeper::restoreDns(const AdapterList& adapters, const Completion& completion)
{
    if (adapters.isEmpty()) {
        if (completion)
            completion(true);
        return;
    }
    if (!m_channel) {
        // Without the service link the saved settings stay with the DNS tool; the service puts
        // them back at its next start.
        qWarning().noquote() << "DnsKeeper::restoreDns: no service link, the restore is left to the service";
        if (completion)
            completion(false);
        return;
    }
    QString settingsText;
    {
        QMutexLocker lock(&m_mutex);
        settingsText = m_savedSettingsText;
    }
    auto* process = new Utils::RemoteProcess(QStringLiteral("setdns"));
    connect(process, &Utils::RemoteProcess::executeCommand, m_channel, &Utils::DaemonProxyBase::sendCommand);
    connect(m_channel, &Utils::DaemonProxyBase::processOutput, process, &Utils::RemoteProcess::onProcessOutput);
    connect(process, &Utils::RemoteProcess::error, process, [completion](int) {
        if (completion)
            completion(false);
    });
    connect(process, &Utils::RemoteProcess::finished, process, [completion](int code) {
        qDebug().noquote().nospace() << "DnsKeeper::restoreDns finished with status: " << code;
        if (completion)
            completion(code == 0);
    });
    replaceProcess(process);
    qDebug().noquote() << "DnsKeeper::restoreDns" << settingsText;
    // Unlike in FixDns, the settings stand before the marker: "setdns
    // ID={G};NAME=N;IPV4=;IPV6=$reset:". No server list of the VPN is sent.
    process->start(QStringLiteral("setdns ") + settingsText + QStringLiteral("$reset:"));
}

void DnsKeeper::restoreAndClear(const Completion& completion)
{
    AdapterList adapters;
    {
        QMutexLocker lock(&m_mutex);
        adapters = m_adapters;
    }
    // No adapters means nothing was set up or the restore was already sent, so a second call in a
    // row sends nothing and completes with false.
    if (adapters.isEmpty()) {
        if (completion)
            completion(false);
        return;
    }
    restoreDns(adapters, completion);
    // Cleared without waiting for the tool's answer, which reaches the completion later; a failed
    // restore does not bring the list back.
    setAdapters(AdapterList());
    m_alternateDns.clear();
    dropCache();
}

} // namespace Vaxo
} // namespace Vaxon
