#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

namespace Vaxon {
namespace Utils {

// Rows of boolWordTable: each row holds the word for false, then the word for true.
enum BoolWords {
    TrueFalse = 0,
    EnabledDisabled,
    ActivatedInactivated,
    SuccessfulFailed,
    OpenClosed,
    OnlineOffline,
};

constexpr std::size_t kBoolWordRows = 6;
extern const std::array<std::array<const char*, 2>, kBoolWordRows> boolWordTable;

// "true" or "false".
QString boolToString(bool value);
// The word of `row` for `value`; `row` must be one of BoolWords.
QString boolToWord(bool value, BoolWords row);

// The stored text, or the empty text on any error (an absent entry included).
QString readFromKeychain(const QString& service, const QString& account);
// Why a read gave what it gave: only a store that answered "no such entry" really holds none.
enum class KeychainRead { Restored, EntryNotFound, Failed };
// As above, and tells in `outcome` why.
QString readFromKeychain(const QString& service, const QString& account, KeychainRead& outcome);
// True when the credential store accepted the text.
bool writeToKeychain(const QString& service, const QString& account, const QString& text);

// Writes or removes the current user's launch-at-logon entry for the running program.
void setAutostart(bool enabled);

// The address in its full IPv6 form: eight groups of four lower-case hex digits.
QString expandIPv6(const QString& address);

bool isIPv4(const QHostAddress& address);
// Exactly four dot-separated decimal parts, each 0-255.
bool isValidIPv4(const QString& text);
bool isIPv6(const QHostAddress& address);
bool isValidIPv6(const QString& text);
// A tunnel address as a WireGuard configuration holds it: an address of the family (IPv6 without
// a scope), optionally with a prefix length of one to three digits within the family's width.
bool isTunnelAddress(const QString& text, bool ipv6);

// Appends every entry of `source` that `target` does not hold yet (case-sensitive).
void mergeUnique(QStringList& target, const QStringList& source);

// The user's writable application-data folder; not created here.
QString appDataLocation();

} // namespace Utils
} // namespace Vaxon
