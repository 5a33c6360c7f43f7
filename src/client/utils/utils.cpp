#include "utils/utils.h"

#include "platform/autostart.h"
#include "platform/system_paths.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace Vaxon {
namespace Utils {

const std::array<std::array<const char*, 2>, kBoolWordRows> boolWordTable = { {
    { "false", "true" },
    { "disabled", "enabled" },
    { "inactivated", "activated" },
    { "failed", "successful" },
    { "closed", "open" },
    { "offline", "online" },
} };

QString boolToString(bool value)
{
    return boolToWord(value, TrueFalse);
}

QString boolToWord(bool value, BoolWords row)
{
    return QString::fromLatin1(boolWordTable.at(static_cast<std::size_t>(row))[value ? 1 : 0]);
}

namespace {

// Runs a credential-store job to its end in a local event loop; events keep flowing meanwhile.
void runToEnd(QKeychain::Job& job)
{
    // The plain-text fallback would put the secret into a settings file.
    job.setInsecureFallback(false);
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    // A back end may fail at once, before the loop could run.
    if (!finished)
        loop.exec();
}

} // namespace

QString readFromKeychain(const QString& service, const QString& account)
{
    KeychainRead outcome;
    return readFromKeychain(service, account, outcome);
}

QString readFromKeychain(const QString& service, const QString& account, KeychainRead& outcome)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() != QKeychain::NoError) {
        outcome = job.error() == QKeychain::EntryNotFound ? KeychainRead::EntryNotFound : KeychainRead::Failed;
        qDebug().noquote() << QStringLiteral("Keychain: Restoring data failed for account ") + account
                + QStringLiteral(", error text: ") + QString::fromLocal8Bit(job.errorString().toLocal8Bit());
        return QString();
    }
    outcome = KeychainRead::Restored;
    qDebug().noquote() << QStringLiteral("Keychain: Data restored successfully for account ") + account;
    return job.textData();
}

bool writeToKeychain(const QString& service, const QString& account, const QString& text)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(text);
    runToEnd(job);
    if (job.error() != QKeychain::NoError) {
        qDebug().noquote() << QStringLiteral("Keychain: Storing data failed for account ") + account
                + QStringLiteral(", error text: ") + QString::fromLocal8Bit(job.errorString().toLocal8Bit());
        return false;
    }
    qDebug().noquote() << QStringLiteral("Keychain: Data stored successfully for account ") + account;
    return true;
}

void setAutostart(bool enabled)
{
    const QString program = QString::fromStdString(platform::programFilePath());
    const QString name = QFileInfo(program).baseName();
    int error = 0;
    if (!platform::setLaunchAtLogon(name.toStdString(), program.toStdString(), enabled, error))
        qWarning().noquote() << QStringLiteral("Utils: Cannot %1 the launch-at-logon entry of \"%2\": %3")
                                        .arg(enabled ? QStringLiteral("write") : QStringLiteral("remove"), name,
                                             QString::fromLocal8Bit(std::strerror(error)));
}

QString expandIPv6(const QString& address)
{
    const Q_IPV6ADDR bytes = QHostAddress(address).toIPv6Address();
    QString text;
    text.reserve(39);
    for (int i = 0; i < 16; ++i) {
        text += QStringLiteral("%1").arg(static_cast<unsigned>(bytes[i]), 2, 16, QLatin1Char('0'));
        if (i % 2 == 1 && i != 15)
            text += QLatin1Char(':');
    }
    return text;
}

bool isIPv4(const QHostAddress& address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool isValidIPv4(const QString& text)
{
    // QHostAddress also reads "1.2.3" and "0x7f.1" (the inet_aton forms); the address fields
    // that pass through here want exactly the dotted quad. Leading zeros are refused because
    // other readers take them as octal. Read without allocating: server lists hold thousands.
    int parts = 0;
    int digits = 0;
    int value = 0;
    bool leadingZero = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (digits == 0 || ++parts > 3)
                return false;
            digits = 0;
            value = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || ++digits > 3 || (digits == 2 && leadingZero))
            return false;
        if (digits == 1)
            leadingZero = c == QLatin1Char('0');
        value = value * 10 + (c.unicode() - '0');
        if (value > 255)
            return false;
    }
    return parts == 3 && digits > 0;
}

bool isIPv6(const QHostAddress& address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isValidIPv6(const QString& text)
{
    return isIPv6(QHostAddress(text));
}

bool isTunnelAddress(const QString& text, bool ipv6)
{
    // The text goes into a configuration file that root reads: nothing but the address and
    // its prefix, checked the same way when the web API assigns it and when it is used.
    const int slash = text.indexOf(QLatin1Char('/'));
    const QString address = slash < 0 ? text : text.left(slash);
    if (ipv6 ? (address.contains(QLatin1Char('%')) || !isValidIPv6(address)) : !isValidIPv4(address))
        return false;
    if (slash < 0)
        return true;
    const QString prefix = text.mid(slash + 1);
    if (prefix.isEmpty() || prefix.size() > 3)
        return false;
    for (const QChar c : prefix) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return prefix.toInt() <= (ipv6 ? 128 : 32);
}

void mergeUnique(QStringList& target, const QStringList& source)
{
    for (const QString& entry : source)
        if (!target.contains(entry, Qt::CaseSensitive))
            target.append(entry);
}

QString appDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace Utils
} // namespace Vaxon
