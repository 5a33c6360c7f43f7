/*
 * Turns the outcome of the keychain helpers into a found, absent or unavailable answer. A read
 * takes text and outcome from one keychain call, and asks for the state of the store only when the
 * entry was reported missing.
 */
#include "vaxo/credentialstore.h"

#include "utils/utils.h"

#include "platform/secret_service.h"

namespace Vaxon {
namespace Vaxo {

CredentialStore::ReadResult CredentialStore::read(const QString& service, const QString& account)
{
    Utils::KeychainRead outcome = Utils::KeychainRead::Failed;
    ReadResult result;
    result.text = Utils::readFromKeychain(service, account, outcome);
    switch (outcome) {
    case Utils::KeychainRead::Restored:
        result.status = Status::Found;
        break;
    case Utils::KeychainRead::EntryNotFound:
        // A locked collection hides its entries: the keychain library then says "not found" too.
        result.status = platform::secretStoreState() == platform::SecretStoreState::Open ? Status::NotFound
                                                                                        : Status::Unavailable;
        break;
    case Utils::KeychainRead::Failed:
        result.status = Status::Unavailable;
        break;
    }
    // The text is empty unless the status is Found, but a stored empty text is Found too, so
    // callers must go by the status.
    return result;
}

bool CredentialStore::write(const QString& service, const QString& account, const QString& text)
{
    return Utils::writeToKeychain(service, account, text);
}

} // namespace Vaxo
} // namespace Vaxon
