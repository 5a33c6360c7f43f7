#pragma once

#include <QString>

namespace Vaxon {
namespace Vaxo {

// Reads from the system credential store and tells an absent entry from a store that could
// not answer (locked, no Secret Service). Only that difference lets the settings keep stored
// registration data when the store is merely unavailable at start.
class CredentialStore
{
public:
    enum class Status {
        Found,
        NotFound,
        Unavailable,
    };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString text;
    };

    // Blocks in a local event loop until the store answers; main thread only.
    static ReadResult read(const QString& service, const QString& account);
    static bool write(const QString& service, const QString& account, const QString& text);
};

} // namespace Vaxo
} // namespace Vaxon
