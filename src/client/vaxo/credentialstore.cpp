#include "vaxo/credentialstore.h"

#include "utils/utils.h"

#include "platform/secret_service.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>

namespace Vaxon {
namespace Vaxo {

CredentialStore::ReadResult CredentialStore::read(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    // The plain-text fallback would put the secret into a settings file.
    job.setInsecureFallback(false);
    job.setAutoDelete(false);
    job.setKey(account);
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

    ReadResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        qDebug().noquote() << QStringLiteral("Keychain: Data restored successfully for account ") + account;
        result.status = Status::Found;
        result.text = job.textData();
        return result;
    case QKeychain::EntryNotFound:
        // A locked collection hides its entries: the keychain library then says "not found".
        result.status = platform::secretStoreState() == platform::SecretStoreState::Open ? Status::NotFound
                                                                                        : Status::Unavailable;
        break;
    default:
        result.status = Status::Unavailable;
        break;
    }
    qDebug().noquote() << QStringLiteral("Keychain: Restoring data failed for account ") + account
                               + QStringLiteral(", error text: ") + job.errorString();
    return result;
}

bool CredentialStore::write(const QString& service, const QString& account, const QString& text)
{
    return Utils::writeToKeychain(service, account, text);
}

} // namespace Vaxo
} // namespace Vaxon
