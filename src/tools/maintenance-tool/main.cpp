// VAXOUninstaller: the program folder's maintenance tool, as the client's updater starts it:
//
//   VAXOUninstaller --updater --add-temp-repository <repository address> --public-key <key>
//
// It appends how it was called to its record, "<user data>/VAXO/maintenancetool.jsonl" (one
// JSON object a line: {"event": "started", "arguments": [...], "pid": n}, then
// {"event": "finished", "result": ..., "version": ..., "message": ...}), fetches "Updates.xml"
// and its detached signature "Updates.xml.sig" from the repository over TLS (the client's
// certificate authorities setting applies), and checks the signature with the key. It installs
// nothing: a verified repository ends with exit code 0 and the offered version in the record.
//
// Exit codes: 0 verified; 1 the signature does not verify; 2 bad use (unknown option, a
// repository address that is not https, an unusable key); 3 the repository could not be fetched.
#include "app/signature/repositorysignature.h"

#include "common/log_text.h"
#include "vaxo/deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kVerified = 0;
constexpr int kRefused = 1;
constexpr int kBadUse = 2;
constexpr int kFetchFailed = 3;
constexpr int kTransferTimeoutMs = 60000;

void record(const QJsonObject& entry)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/VAXO");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/maintenancetool.jsonl"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

int finish(const char* result, int code, const QString& message, const QString& version = QString())
{
    record(QJsonObject{ { QStringLiteral("event"), QStringLiteral("finished") },
                        { QStringLiteral("result"), QLatin1String(result) },
                        { QStringLiteral("version"), version },
                        { QStringLiteral("message"), message } });
    std::fprintf(stderr, "VAXOUninstaller: %s\n", Vaxon::escapeForLog(message.toStdString()).c_str());
    return code;
}

struct Request {
    QUrl repository;
    QString publicKey;
};

bool parse(const QStringList& arguments, Request& request, QString& problem)
{
    bool updater = false;
    QString repository;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (option == QLatin1String("--updater")) {
            updater = true;
        } else if (option == QLatin1String("--add-temp-repository") && i + 1 < arguments.size()) {
            repository = arguments.at(++i);
        } else if (option == QLatin1String("--public-key") && i + 1 < arguments.size()) {
            request.publicKey = arguments.at(++i);
        } else {
            problem = QStringLiteral("unsupported argument: ") + option;
            return false;
        }
    }
    if (!updater) {
        problem = QStringLiteral("only the updater mode (--updater) is supported");
        return false;
    }
    request.repository = QUrl(repository, QUrl::StrictMode);
    if (!request.repository.isValid() || request.repository.scheme() != QLatin1String("https")
        || request.repository.host().isEmpty() || request.repository.hasQuery() || request.repository.hasFragment()) {
        problem = QStringLiteral("the repository address is not an https address: ") + repository;
        return false;
    }
    return true;
}

QString firstVersion(const QByteArray& updates)
{
    const QString text = QString::fromUtf8(updates);
    const int start = text.indexOf(QLatin1String("<Version>"));
    const int end = start < 0 ? -1 : text.indexOf(QLatin1String("</Version>"), start);
    return end < 0 ? QString() : text.mid(start + 9, end - start - 9);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    record(QJsonObject{ { QStringLiteral("event"), QStringLiteral("started") },
                        { QStringLiteral("arguments"), QJsonArray::fromStringList(arguments) },
                        { QStringLiteral("pid"), QCoreApplication::applicationPid() } });

    Request request;
    QString problem;
    if (!parse(arguments, request, problem))
        return finish("bad-arguments", kBadUse, problem);
    // Refused before anything is fetched: without a usable key nothing could be trusted.
    if (checkRepositorySignature(QByteArray(), QByteArray(), request.publicKey) == SignatureCheck::UnusableKey)
        return finish("bad-key", kBadUse, QStringLiteral("the public key is not an EC P-256 key in hexadecimal DER form"));

    Vaxon::Vaxo::Deployment::trustWebCertificateAuthority();
    QNetworkAccessManager manager;
    const auto fetch = [&manager, &request](const QString& file) {
        QUrl url = request.repository;
        url.setPath(url.path() + QLatin1Char('/') + file);
        QNetworkRequest get(url);
        get.setTransferTimeout(kTransferTimeoutMs);
        return manager.get(get);
    };
    QNetworkReply* updates = fetch(QStringLiteral("Updates.xml"));
    QNetworkReply* signature = fetch(QStringLiteral("Updates.xml.sig"));
    int pending = 2;
    const auto done = [&pending, &application]() {
        if (--pending == 0)
            application.quit();
    };
    QObject::connect(updates, &QNetworkReply::finished, &application, done);
    QObject::connect(signature, &QNetworkReply::finished, &application, done);
    application.exec();

    for (QNetworkReply* reply : { updates, signature }) {
        if (reply->error() != QNetworkReply::NoError)
            return finish("fetch-failed", kFetchFailed,
                          QStringLiteral("cannot fetch %1: %2").arg(reply->url().toString(), reply->errorString()));
    }
    const QByteArray updatesText = updates->readAll();
    switch (checkRepositorySignature(updatesText, signature->readAll(), request.publicKey)) {
    case SignatureCheck::Valid:
        break;
    case SignatureCheck::UnusableKey:
        return finish("bad-key", kBadUse, QStringLiteral("the public key is not an EC P-256 key in hexadecimal DER form"));
    case SignatureCheck::BadSignature:
        return finish("bad-signature", kRefused,
                      QStringLiteral("error: the signature of Updates.xml does not verify with the given key; "
                                     "the repository is refused"));
    }
    const QString version = firstVersion(updatesText);
    return finish("verified", kVerified,
                  QStringLiteral("repository verified, version %1 offered; this tool installs nothing").arg(version),
                  version);
}
