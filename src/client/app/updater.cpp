#include "app/updater.h"

#include "common/log_text.h"
#include "platform/system_paths.h"
#include "platform/system_release.h"
#include "utils/utils.h"
#include "vaxo/deployment.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <memory>

namespace Vaxon {

namespace {

QString programFolder()
{
    return QString::fromStdString(platform::programDirectory());
}

// Repository and version texts come from outside: in a log line they must stay one line.
QString forLog(const QString& text)
{
    return QString::fromStdString(escapeForLog(text.toStdString()));
}

} // namespace

Updater::Updater(QObject* parent)
    : QObject(parent)
{
    Vaxo::Deployment::trustWebCertificateAuthority();
}

QString Updater::repositoryUrl(bool beta) const
{
    qDebug().noquote() << "Beta updates are: " + Utils::boolToWord(beta, Utils::EnabledDisabled);
    const bool currentRelease = platform::isCurrentSystemRelease();
    qDebug().noquote() << "isWin10+ : " + Utils::boolToString(currentRelease);
    const bool is64 = platform::cpuArchitecture() == "x86_64";
    qDebug().noquote() << "Is64 : " + Utils::boolToString(is64);

    QString url = Vaxo::Deployment::updateBaseAddress() + QStringLiteral("/client/new-updates/")
        + QString::fromStdString(platform::systemFamily())
        + (currentRelease && is64 ? QStringLiteral("/x64") : QStringLiteral("/x32"));
    url += beta ? QStringLiteral("/testers") : QStringLiteral("/release");
    url += QStringLiteral("/repo");
    return url;
}

QString Updater::maintenanceToolPath() const
{
    return QStringLiteral("%1/%2").arg(programFolder(),
                                       QString::fromStdString(platform::programFileName("VAXOUninstaller.exe")));
}

void Updater::checkForUpdates(bool beta)
{
    // Each check has its own manager, kept alive by the reply's handler and disposed of after it.
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager,
                                                   [](QNetworkAccessManager* m) { m->deleteLater(); });
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(repositoryUrl(beta) + QStringLiteral("/Updates.xml"))));
    qDebug().noquote() << "Updater: Started, path to maintenance tool: " + maintenanceToolPath();

    QPointer<QNetworkReply> guard(reply);
    connect(reply, &QNetworkReply::finished, this, [this, manager, guard]() {
        QString text;
        if (guard && guard->error() == QNetworkReply::NoError)
            text = QString::fromUtf8(guard->readAll());
        onCheckFinished(text);
        if (guard)
            guard->deleteLater();
        qDebug().noquote() << "Updater: Output from maintenance tool: " + forLog(text.trimmed());
    });
}

void Updater::onCheckFinished(const QString& replyText)
{
    const QString offered = extractVersion(replyText);

    QString componentsText;
    QFile components(QStringLiteral("%1/").arg(programFolder()) + QStringLiteral("components.xml"));
    if (components.open(QIODevice::ReadOnly))
        componentsText = QString::fromUtf8(components.readAll());
    const QString installed = extractVersion(componentsText);
    qDebug().noquote() << "Current version : " + forLog(installed);

    QString result;
    if (!installed.isEmpty() && !offered.isEmpty()) {
        const bool needUpdate = versionLess(parseVersion(installed), parseVersion(offered));
        qDebug().noquote() << "Current: " + forLog(installed) + "  New: " + forLog(offered) + "    need update: "
                + Utils::boolToString(needUpdate);
        if (needUpdate)
            result = offered;
    } else {
        qDebug().noquote() << "Current: " + forLog(installed) + "  New: " + forLog(offered) + "    Skip update";
    }
    emit fireVersion(result);
}

void Updater::startUpdate(bool beta)
{
    qDebug().noquote() << "Updater: Update started";
    const QStringList arguments{ QStringLiteral("--updater"), QStringLiteral("--add-temp-repository"),
                                 repositoryUrl(beta), QStringLiteral("--public-key"),
                                 Vaxo::Deployment::repositoryVerificationKey() };
    qint64 pid = 0;
    const bool started = QProcess::startDetached(maintenanceToolPath(), arguments, QString(), &pid);
    qDebug().noquote() << "Updater: Maintenance tool with params (" + arguments.join(QStringLiteral(", "))
            + ") started: " + Utils::boolToString(started) + ", pid: " + QString::number(pid);
}

QString Updater::extractVersion(const QString& text)
{
    static const QString open = QStringLiteral("<Version>");
    static const QString close = QStringLiteral("</Version>");
    const int start = text.indexOf(open);
    if (start < 0)
        return QString();
    const int begin = start + open.size();
    const int end = text.indexOf(close, begin);
    // A reply cut off inside the element offers nothing.
    if (end < 0)
        return QString();
    return text.mid(begin, end - begin);
}

Updater::Version Updater::parseVersion(const QString& text)
{
    const auto digit = [&text](int position) {
        const ushort c = position < text.size() ? text.at(position).unicode() : 0;
        return c >= '0' && c <= '9' ? int(c - '0') : -1;
    };
    Version version{ 0, 0, 0, 0 };
    int position = 0;
    for (std::size_t part = 0; part < version.size(); ++part) {
        while (position < text.size() && text.at(position).isSpace())
            ++position;
        if (digit(position) < 0)
            break;
        long long number = 0;
        for (; digit(position) >= 0; ++position)
            number = std::min<long long>(number * 10 + digit(position), INT_MAX);
        version[part] = static_cast<int>(number);
        if (position >= text.size())
            break;
        ++position; // the separator, whatever character it is
    }
    return version;
}

bool Updater::versionLess(const Version& first, const Version& second)
{
    return first < second;
}

} // namespace Vaxon
