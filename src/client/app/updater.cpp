/*
 * Finds out whether a newer version is on offer and starts the maintenance tool to install it. A
 * check downloads the repository's list and its signature side by side, verifies the one with the
 * other, and compares the offered version with the one in the local components file. The outcome
 * leaves through fireVersion, with an empty text when there is nothing to offer or something
 * failed. Checking and updating are separate calls that share the repository address and the
 * verification key.
 */
#include "app/updater.h"

#include "app/replysizelimit.h"
#include "app/replytimeout.h"
#include "common/log_text.h"
#include "platform/system_paths.h"
#include "platform/system_release.h"
#include "app/signature/repositorysignature.h"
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

// The most of a repository's list that goes into the log.
constexpr int kLoggedCharacters = 1000;

// Repository and version texts come from outside: in a log line they must stay one short line.
QString forLog(const QString& text)
{
    // Cutting before escaping means that no escape sequence is split, though the escaped text may
    // be longer than the limit.
    const QString shown = text.size() > kLoggedCharacters ? text.left(kLoggedCharacters) + QStringLiteral("...") : text;
    return QString::fromStdString(escapeForLog(shown.toStdString()));
}

} // namespace

Updater::Updater(QObject* parent)
    : QObject(parent)
{
    Vaxo::Deployment::trustWebCertificateAuthority();
}

// Builds the address for both the check and the update, so with the same flag both use the same
// repository. A 64-bit machine on a current release gets a path ending in /x64/release/repo, or
// /x64/testers/repo for beta; if either condition fails, x32 takes the place of x64.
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
    // Each check has its own manager, kept alive by the replies' handlers and disposed of after
    // the last one. The list is offered only with its detached signature verified by the key the
    // maintenance tool is given: whoever answers for the update host cannot make the program
    // offer (and quit for) a version of their own.
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager,
                                                   [](QNetworkAccessManager* m) { m->deleteLater(); });
    const QString repository = repositoryUrl(beta);
    const auto fetch = [this, &manager](const QString& file, qint64 maxBytes) {
        QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(file)));
        // Both guards are children of the reply and are deleted with it, so no pointer to them is
        // kept.
        new ReplyTimeout(reply, m_timeoutMs);
        new ReplySizeLimit(reply, maxBytes);
        return QPointer<QNetworkReply>(reply);
    };
    const QPointer<QNetworkReply> list = fetch(repository + QStringLiteral("/Updates.xml"), kUpdatesBytes);
    const QPointer<QNetworkReply> signature = fetch(repository + QStringLiteral("/Updates.xml.sig"), kSignatureBytes);
    qDebug().noquote() << "Updater: Started, path to maintenance tool: " + maintenanceToolPath();

    // Connected to both replies: the first to finish finds the other still running and returns,
    // the last one does the work. The copied shared pointer keeps the manager alive until both
    // connections are gone.
    const auto finished = [this, manager, list, signature]() {
        if ((list && list->isRunning()) || (signature && signature->isRunning()))
            return;
        QString text;
        const QString refusal = verifiedList(list, signature, text);
        if (!refusal.isEmpty())
            qDebug().noquote() << "Updater: Update list not used: " + refusal;
        // Called after a refusal too, with an empty text, so that whoever waits for fireVersion
        // still gets an answer.
        onCheckFinished(text);
        for (const QPointer<QNetworkReply>& reply : { list, signature }) {
            if (reply)
                reply->deleteLater();
        }
        qDebug().noquote() << "Updater: Output from maintenance tool: " + forLog(text.trimmed());
    };
    // With the updater as context, the handlers end with it; they then drop the manager, whose
    // deletion takes along the replies it still owns.
    connect(list, &QNetworkReply::finished, this, finished);
    connect(signature, &QNetworkReply::finished, this, finished);
}

// Returns the reason for a refusal, or an empty string on success. The text is filled only when
// the signature is valid, so unverified content never reaches the version comparison.
QString Updater::verifiedList(QNetworkReply* list, QNetworkReply* signature, QString& text) const
{
    text.clear();
    for (QNetworkReply* reply : { list, signature }) {
        if (!reply)
            return QStringLiteral("a reply went away");
        // Tested before the general error, because an aborted reply also carries an error and the
        // log would then hide the real reason.
        if (const qint64 limit = ReplySizeLimit::exceededLimit(reply))
            return QStringLiteral("%1 is larger than %2 bytes").arg(reply->url().fileName(), QString::number(limit));
        if (reply->error() != QNetworkReply::NoError)
            return QStringLiteral("%1 failed with error %2").arg(reply->url().fileName(), QString::number(reply->error()));
    }
    // Read once into a variable: reading empties the reply, and the bytes verified must be the
    // very ones used afterwards.
    const QByteArray body = list->readAll();
    switch (checkRepositorySignature(body, signature->readAll(), Vaxo::Deployment::repositoryVerificationKey())) {
    case SignatureCheck::Valid:
        // Decoded only now, as the signature covers the raw bytes and not the decoded text.
        text = QString::fromUtf8(body);
        return QString();
    case SignatureCheck::UnusableKey:
        return QStringLiteral("no usable verification key");
    case SignatureCheck::BadSignature:
        break;
    }
    return QStringLiteral("its signature does not verify");
}

void Updater::onCheckFinished(const QString& replyText)
{
    const QString offered = extractVersion(replyText);

    QString componentsText;
    QFile components(QStringLiteral("%1/").arg(programFolder()) + QStringLiteral("components.xml"));
    // A components file that cannot be opened leaves the text empty; the installed version is then
    // unknown and no update is offered.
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
    // Carries the new version when it is higher, otherwise an empty string, also for equal
    // versions.
    emit fireVersion(result);
}

// Starts the maintenance tool as a detached process, so it can go on after this program quits. No
// version is compared here; the tool gets the repository address and the same key the check used.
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
    // The first Version element counts, and its tag must match exactly, including case and without
    // attributes.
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

// Reads up to four numbers and leaves the missing ones at 0: "2.10.3" gives 2, 10, 3, 0. Reading
// stops at the first part that does not start with a digit, so "1..2" gives 1, 0, 0, 0 and an
// empty text gives all zeros.
Updater::Version Updater::parseVersion(const QString& text)
{
    const auto digit = [&text](int position) {
        // A position past the end counts as a non-digit, so the loops below need no length check
        // of their own.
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
    // Compares number by number from the left, so 2.9 is less than 2.10, which a text comparison
    // would get wrong.
    return first < second;
}

} // namespace Vaxon
