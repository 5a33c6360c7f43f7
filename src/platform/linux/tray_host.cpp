/*
 * Asks the status notifier watcher on the session bus whether a tray host is registered. The
 * result is empty when the bus, the watcher or a usable answer is lacking, which differs from a
 * plain false. The call can block its thread for up to a second.
 */
#include "platform/tray_host.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace platform {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kReplyTimeoutMs = 1000;

} // namespace

std::optional<bool> statusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Get takes an interface name, then a property; the interface is named like the service.
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // A question, not a reason to start a watcher.
    get.setAutoStartService(false);
    const QDBusMessage reply = bus.call(get, QDBus::Block, kReplyTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    // Checked first because toBool would also convert other types.
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace platform
