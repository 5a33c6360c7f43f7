#include "platform/power_events.h"

#include "login1_manager.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

// logind announces a sleep with PrepareForSleep(true) and the wake-up with PrepareForSleep(false).
// Between the two it waits for the delay locks ("Inhibit" with mode "delay") of the programs that
// hold one, up to its InhibitDelayMaxSec: that is the program's time to close its tunnel cleanly,
// as Windows gives its windows before a suspend. A lock is a file descriptor; closing it lets go.
namespace platform {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");

} // namespace

class PowerEvents::Private {
public:
    std::unique_ptr<OrgFreedesktopLogin1ManagerInterface> manager;
    QDBusUnixFileDescriptor lock;
    bool lockRequested = false;
    bool preparing = false;
    bool allowed = false;
};

PowerEvents::PowerEvents(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

PowerEvents::~PowerEvents() = default;

bool PowerEvents::start()
{
    if (d->manager)
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qWarning().noquote() << "PowerEvents: No system bus, sleep and wake-up go unnoticed:"
                             << bus.lastError().message();
        return false;
    }
    d->manager = std::make_unique<OrgFreedesktopLogin1ManagerInterface>(kLogindService, kLogindPath, bus);
    connect(d->manager.get(), &OrgFreedesktopLogin1ManagerInterface::PrepareForSleep, this, [this](bool start) {
        if (start) {
            qDebug().noquote() << "PowerEvents: The system is going to sleep";
            d->preparing = true;
            d->allowed = false;
            emit suspending();
            return;
        }
        qDebug().noquote() << "PowerEvents: The system woke up";
        d->preparing = false;
        // A sleep that came without our consent (the system's wait ran out) leaves the lock held.
        d->lock = QDBusUnixFileDescriptor();
        emit resumed();
        takeLock();
    });
    takeLock();
    return true;
}

void PowerEvents::takeLock()
{
    if (!d->manager || d->lock.isValid() || d->lockRequested)
        return;
    d->lockRequested = true;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply =
            d->manager->Inhibit(QStringLiteral("sleep"), QStringLiteral("VAXO"),
                                QStringLiteral("The VPN tunnel is closed before the system sleeps"),
                                QStringLiteral("delay"));
    auto* watcher = new QDBusPendingCallWatcher(reply, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        d->lockRequested = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> answer = *call;
        if (answer.isError()) {
            qWarning().noquote() << "PowerEvents: No delay lock, the system may sleep before the tunnel is closed:"
                                 << answer.error().message();
            return;
        }
        // Came in after the program let the sleep go: holding it would only delay the sleep.
        if (d->preparing && d->allowed)
            return;
        d->lock = answer.value();
        qDebug().noquote() << "PowerEvents: Sleep waits for the tunnel to close";
    });
}

void PowerEvents::allowSleep()
{
    d->allowed = true;
    if (!d->lock.isValid())
        return;
    d->lock = QDBusUnixFileDescriptor();
    qDebug().noquote() << "PowerEvents: The system may sleep now";
}

bool PowerEvents::holdsSleep() const
{
    return d->preparing && !d->allowed && d->lock.isValid();
}

} // namespace platform
