#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The registry, with the key paths, value types, access rights and error codes of Windows.
//
// Keys that have a Linux meaning are answered from the system itself:
//   HKLM\SYSTEM\CurrentControlSet\services\Tcpip\Parameters\Interfaces\<adapter GUID>
//   HKLM\SYSTEM\CurrentControlSet\services\Tcpip6\Parameters\Interfaces\<adapter GUID>
// exist for every network link (the GUID is adapter discovery's instance id), and their string
// value "NameServer" is the resolver file's IPv4 or IPv6 name servers joined with "," (empty
// when it has none of that family). Writing "NameServer" there rewrites that family's name
// servers of the resolver file (resolver_config.h) and needs root, as the key needs an
// administrator on Windows.
//
// Every other key lives in a small file model under "<system root>/var/lib/vaxo/registry": one
// folder per key ("HKLM/SOFTWARE/..."; HKEY_CURRENT_USER is "HKU/<uid>"), names compared without
// regard to letter case, and a file "%values" per key holding its values, one per line:
//   <name>\t<type>\t<data>
// with the name percent-encoded (every byte but letters, digits, ".", "_" and "-" as %XX) and
// the data as lower-case hex of the value's bytes (strings in UTF-16LE with their NUL, as the
// Windows registry stores them). Folder and file names never hold a raw "%", so no key can be
// called "%values".
namespace platform::registry {

// Error codes (Windows system error codes).
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kMoreData = 234;

// Value types.
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kString = 1;
constexpr std::uint32_t kExpandString = 2;
constexpr std::uint32_t kBinary = 3;
constexpr std::uint32_t kDword = 4;
constexpr std::uint32_t kMultiString = 7;
constexpr std::uint32_t kQword = 11;

// Access rights.
constexpr std::uint32_t kQueryValue = 0x0001;
constexpr std::uint32_t kSetValue = 0x0002;
constexpr std::uint32_t kCreateSubKey = 0x0004;
constexpr std::uint32_t kEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kNotify = 0x0010;
constexpr std::uint32_t kCreateLink = 0x0020;
constexpr std::uint32_t kWow64Key64 = 0x0100;
constexpr std::uint32_t kWow64Key32 = 0x0200;
constexpr std::uint32_t kDelete = 0x10000;
constexpr std::uint32_t kReadControl = 0x20000;
constexpr std::uint32_t kWriteDac = 0x40000;
constexpr std::uint32_t kWriteOwner = 0x80000;
constexpr std::uint32_t kRead = kReadControl | kQueryValue | kEnumerateSubKeys | kNotify;
constexpr std::uint32_t kWrite = kReadControl | kSetValue | kCreateSubKey;
constexpr std::uint32_t kAllAccess = 0xF003F;

// An open key; the predefined roots are never closed.
struct KeyObject;
using KeyHandle = KeyObject*;

KeyHandle classesRoot();
KeyHandle currentUser();
KeyHandle localMachine();
KeyHandle users();
KeyHandle currentConfig();

// Opens `subKey` (backslash-separated, UTF-8) below `parent` with `access`. kFileNotFound when
// the key does not exist, kAccessDenied when the caller may not have the rights asked for.
std::uint32_t openKey(KeyHandle parent, std::string_view subKey, std::uint32_t access, KeyHandle& result);
// Opens the key, creating it and the keys above it in the file model when missing.
std::uint32_t createKey(KeyHandle parent, std::string_view subKey, std::uint32_t access, KeyHandle& result);
std::uint32_t closeKey(KeyHandle key);

// The value `name`: its type and size always; its bytes into `data` when `data` is not null and
// `capacity` is large enough (else kMoreData). Needs kQueryValue.
std::uint32_t queryValue(KeyHandle key, std::string_view name, std::uint32_t& type, std::uint32_t& size,
                         void* data, std::uint32_t capacity);
// Stores the value `name`. Needs kSetValue.
std::uint32_t setValue(KeyHandle key, std::string_view name, std::uint32_t type, const void* data,
                       std::uint32_t size);

// The system's text for one of the codes above, without a line end; empty when it has none.
std::string errorText(std::uint32_t code);

// "<system root>/var/lib/vaxo/registry".
std::string modelDirectory();

} // namespace platform::registry
