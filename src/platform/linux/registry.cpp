/*
 * Answers registry calls on Linux from two sources. The HKLM keys that lead to the Tcpip and
 * Tcpip6 adapter keys are computed from the network links and the resolver file, while other keys
 * are folders below modelDirectory() with their values in one text file per folder. openKey and
 * createKey share open(), which joins the parent's path with the sub key, picks the source, checks
 * rights and returns a heap object that closeKey must free. queryValue and setValue branch on the
 * kind stored in that object and read the values afresh on each call, so a handle holds a location
 * and rights but no data.
 */
#include "platform/registry.h"

#include "platform/resolver_config.h"
#include "platform/system_paths.h"

#include "common/utf8.h"

#include "network_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace platform::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// What a KeyHandle points to. The kind decides which of the later fields count: Facts keys use
// interfaceKey, ipv6 and adapterId, File keys use folder. The path is kept in full from the root,
// so a child is resolved from the root again and not from its parent's folder.
struct KeyObject {
    enum class Kind { Predefined, Facts, File };
    Kind kind = Kind::Predefined;
    Root root = Root::LocalMachine;
    std::vector<std::string> path;
    // The rights asked for at open; queryValue and setValue test these bits before they touch any
    // data.
    std::uint32_t access = 0;
    // Facts keys: the interface key of one adapter, or a key above those.
    bool interfaceKey = false;
    // Picks the IPv6 half of the resolver's servers; set by matchFactsKey when the fourth path
    // part is Tcpip6.
    bool ipv6 = false;
    // Holds the caller's spelling at first, then the link's own spelling once findAdapter has
    // matched it.
    std::string adapterId;
    // File keys: the key's folder.
    std::string folder;
};

namespace {

constexpr std::uint32_t kIoError = 1117; // ERROR_IO_DEVICE
// The percent sign keeps this name apart from key folders: encodeKeyName writes a key called
// %values as %25values, and decodePercent refuses the bare form.
constexpr const char* kValuesFile = "%values";
// Any one of these bits makes an open count as writing, which needs root for a Facts key and a
// writable folder for a File key.
constexpr std::uint32_t kWriteRights = kSetValue | kCreateSubKey | kCreateLink | kDelete | kWriteDac | kWriteOwner;

// The accessors such as classesRoot() pick entries by index, so the order here must stay in step
// with them. The initialisers are positional too and follow the field order of KeyObject.
KeyObject predefinedKeys[] = {
    { KeyObject::Kind::Predefined, Root::ClassesRoot, {}, kAllAccess, false, false, {}, {} },
    { KeyObject::Kind::Predefined, Root::CurrentUser, {}, kAllAccess, false, false, {}, {} },
    { KeyObject::Kind::Predefined, Root::LocalMachine, {}, kAllAccess, false, false, {}, {} },
    { KeyObject::Kind::Predefined, Root::Users, {}, kAllAccess, false, false, {}, {} },
    { KeyObject::Kind::Predefined, Root::CurrentConfig, {}, kAllAccess, false, false, {}, {} },
};

// Tells by address whether a handle is an element of the static array, which must never reach
// delete.
bool isPredefined(const KeyObject* key)
{
    return key >= std::begin(predefinedKeys) && key < std::end(predefinedKeys);
}

// Folds ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// compare exactly.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Empty parts are dropped, so leading, trailing and doubled backslashes do no harm: "\A\\B\" gives
// A and B, and an empty path gives no parts.
std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        // When no backslash is left, find returns npos and min turns it into the text's end; the
        // step to end + 1 then ends the loop.
        const std::size_t end = std::min(path.find('\\', at), path.size());
        if (end > at)
            parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// ---- UTF-8 and the registry's UTF-16LE strings ------------------------------------------------

std::vector<std::uint8_t> utf16le(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint32_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    vaxo::utf8::decode(text, [&](char32_t code) {
        // Code points above the 16-bit range become a surrogate pair. For 0x1F600 the remainder is
        // 0xF600, its upper bits give 0xD83D and its lower ten bits give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    });
    // The terminating NUL unit is part of the returned bytes, so even an empty text takes two
    // bytes and queryValue reports that size.
    put(0);
    return bytes;
}

// The text up to the first NUL unit.
std::string utf8(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    // Units are read two bytes at a time, and the bound drops an odd byte at the end. No
    // terminator is required.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint32_t code = data[i] | (data[i + 1] << 8);
        if (code == 0)
            break;
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < size) {
            const std::uint32_t low = data[i + 2] | (data[i + 3] << 8);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        vaxo::utf8::append(text, code);
    }
    return text;
}

std::string join(const std::vector<std::string>& parts, char separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// Folds errno values into the few registry codes used here. ELOOP and EINVAL count as denied
// because ResolverFile::open reports a link or a non-regular file that way; errors not listed
// become the I/O error.
std::uint32_t fromErrno(int error)
{
    switch (error) {
    case 0:
        return kSuccess;
    case ENOENT:
    case ENOTDIR:
        return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
    case EINVAL:
        return kAccessDenied;
    default:
        return kIoError;
    }
}

// ---- Keys answered from the system --------------------------------------------------------------

const char* const kInterfacesPath[] = { "SYSTEM", "CurrentControlSet", "services", nullptr, "Parameters", "Interfaces" };
// Must match the number of entries in kInterfacesPath. The null entry there is the slot where
// matchFactsKey takes either Tcpip or Tcpip6, and an adapter's own key lies one level deeper, at
// seven parts.
constexpr std::size_t kInterfacesDepth = 6;

// Whether `path` (below HKLM) lies on the way to the adapters' interface keys, or is one of
// them; fills the key's facts fields.
bool matchFactsKey(const std::vector<std::string>& path, KeyObject& key)
{
    // The root itself is left to the file model, and so is whatever lies below an adapter's key.
    if (path.empty() || path.size() > kInterfacesDepth + 1)
        return false;
    for (std::size_t i = 0; i < path.size() && i < kInterfacesDepth; ++i) {
        if (kInterfacesPath[i] != nullptr) {
            if (!sameName(path[i], kInterfacesPath[i]))
                return false;
        } else if (sameName(path[i], "Tcpip")) {
            key.ipv6 = false;
        } else if (sameName(path[i], "Tcpip6")) {
            key.ipv6 = true;
        } else {
            return false;
        }
    }
    // Only a path of exactly seven parts names an adapter; shorter ones are the steps above it and
    // have no values.
    key.interfaceKey = path.size() == kInterfacesDepth + 1;
    if (key.interfaceKey)
        key.adapterId = path.back();
    return true;
}

// Checks that the adapter exists now, ignoring letter case. A failure to list the links is passed
// on as its own error, so it is not mistaken for a missing adapter.
std::uint32_t findAdapter(KeyObject& key)
{
    std::vector<facts::NetworkLink> links;
    if (const int error = facts::listNetworkLinks(links))
        return fromErrno(error);
    for (const facts::NetworkLink& link : links)
        if (sameName(link.instanceId, key.adapterId)) {
            key.adapterId = link.instanceId;
            return kSuccess;
        }
    return kFileNotFound;
}

// ---- The file model ------------------------------------------------------------------------------

std::string encodeKeyName(std::string_view name)
{
    std::string encoded;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A slash would split the folder name and a percent sign would read as an escape, so both
        // are escaped along with control and non-ASCII bytes. For example "a/b" becomes "a%2Fb".
        if (u < 0x20 || u >= 0x7F || c == '%' || c == '/') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            encoded += hex;
        } else {
            encoded += c;
        }
    }
    // A folder cannot be called "." or "..", so the first dot is escaped: ".." becomes "%2E.",
    // which decodePercent turns back.
    return encoded == "." || encoded == ".." ? "%2E" + encoded.substr(1) : encoded;
}

// Stricter than the key encoding: tabs and line breaks must be escaped because they separate the
// fields and records of the values file.
std::string encodeValueName(std::string_view name)
{
    std::string encoded;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '.' || c == '_' || c == '-') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            encoded += hex;
        }
    }
    return encoded;
}

// Undoes both encoders. Returns false on a cut-off or non-hex escape, and `decoded` may then hold
// a partial result that callers must ignore.
bool decodePercent(std::string_view text, std::string& decoded)
{
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two characters must follow the percent sign: in "%41" the last index is 2 and passes,
        // while "%4" is refused.
        if (i + 2 >= text.size())
            return false;
        const std::string hex(text.substr(i + 1, 2));
        if (!std::isxdigit(static_cast<unsigned char>(hex[0]))
            || !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return false;
        decoded += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return true;
}

std::string rootFolder(Root root)
{
    const std::string base = modelDirectory();
    switch (root) {
    case Root::ClassesRoot:
        return base + "/HKCR";
    case Root::CurrentUser:
        // The current user's tree is a folder inside HKU named by the effective user id, so with
        // id 1000 the same key can be reached through users() as "1000\Name".
        return base + "/HKU/" + std::to_string(::geteuid());
    case Root::LocalMachine:
        return base + "/HKLM";
    case Root::Users:
        return base + "/HKU";
    case Root::CurrentConfig:
        return base + "/HKCC";
    }
    return base;
}

// The folder of the key below `folder` called `name` (any letter case); empty when none.
std::string findChild(const std::string& folder, const std::string& name)
{
    // With an error code given, a folder that cannot be opened yields no entries, so the child
    // counts as not found.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string decoded;
        // is_directory follows links, hence the separate test that keeps linked folders out of the
        // model. Names that do not decode are passed over.
        if (entry.is_directory(error) && !entry.is_symlink(error)
            && decodePercent(entry.path().filename().string(), decoded) && sameName(decoded, name))
            return entry.path().string();
    }
    return {};
}

// Walks the file model from the root's folder; creates what is missing when `create` is set.
std::uint32_t resolveFolder(Root root, const std::vector<std::string>& path, bool create, std::string& folder)
{
    folder = rootFolder(root);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        if (!create)
            return kFileNotFound;
        fs::create_directories(folder, error);
        if (error)
            return fromErrno(error.value());
    }
    for (const std::string& part : path) {
        std::string child = findChild(folder, part);
        if (child.empty()) {
            if (!create)
                return kFileNotFound;
            child = folder + "/" + encodeKeyName(part);
            // Another process may have made the folder since findChild looked, so EEXIST counts as
            // success. Levels made before a later failure stay in place.
            if (::mkdir(child.c_str(), 0755) != 0 && errno != EEXIST)
                return fromErrno(errno);
        }
        // Goes on with the spelling found on disk, which can differ in letter case from the one
        // asked for.
        folder = child;
    }
    return kSuccess;
}

std::uint32_t checkFolderAccess(const std::string& folder, std::uint32_t access)
{
    // Reading and searching are required even for a write-only open. AT_EACCESS below makes the
    // check use the effective ids, the same ones that later file calls run under.
    int mode = R_OK | X_OK;
    if (access & kWriteRights)
        mode |= W_OK;
    if (::faccessat(AT_FDCWD, folder.c_str(), mode, AT_EACCESS) != 0)
        return fromErrno(errno);
    return kSuccess;
}

// One record of the values file: escaped name, decimal type and hex data, parted by tabs.
struct StoredValue {
    std::string name;
    std::uint32_t type = kNone;
    std::vector<std::uint8_t> data;
};

// A missing file gives an empty list, so a key without values needs no file. A malformed line is
// skipped and the rest still load.
std::vector<StoredValue> readValues(const std::string& folder)
{
    std::vector<StoredValue> values;
    std::ifstream file(folder + "/" + kValuesFile);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        StoredValue value;
        if (!decodePercent(std::string_view(line).substr(0, first), value.name))
            continue;
        // stoul throws when the field has no number or one too large, and such a line is skipped
        // like other malformed ones.
        try {
            value.type = static_cast<std::uint32_t>(std::stoul(line.substr(first + 1, second - first - 1)));
        } catch (...) {
            continue;
        }
        // Two hex digits per byte: "4100" gives the bytes 0x41 and 0x00. An empty field is valid
        // and means a value without data.
        const std::string hex = line.substr(second + 1);
        if (hex.size() % 2 != 0)
            continue;
        bool good = true;
        for (std::size_t i = 0; i < hex.size() && good; i += 2) {
            good = std::isxdigit(static_cast<unsigned char>(hex[i])) && std::isxdigit(static_cast<unsigned char>(hex[i + 1]));
            if (good)
                value.data.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        if (good)
            values.push_back(std::move(value));
    }
    return values;
}

// Writes the whole list to a temporary file and renames it over the old one, so a reader sees
// either the old or the new content in full.
std::uint32_t writeValues(const std::string& folder, const std::vector<StoredValue>& values)
{
    std::ostringstream text;
    for (const StoredValue& value : values) {
        text << encodeValueName(value.name) << '\t' << value.type << '\t';
        char hex[3];
        for (const std::uint8_t byte : value.data) {
            std::snprintf(hex, sizeof hex, "%02x", byte);
            text << hex;
        }
        text << '\n';
    }
    const std::string target = folder + "/" + kValuesFile;
    // Lies in the same folder because rename cannot cross file systems; the process id keeps two
    // processes from sharing one temporary name.
    const std::string temporary = target + "." + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text.str();
        // Pushes buffered bytes out now, so that a full disk shows up in the check below and not
        // after the rename.
        file.flush();
        if (!file) {
            const int error = errno;
            ::unlink(temporary.c_str());
            return fromErrno(error ? error : EIO);
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fromErrno(error);
    }
    return kSuccess;
}

// Shared by openKey and createKey. `result` stays null unless the call succeeds, and on success
// the caller owns the key.
std::uint32_t open(KeyHandle parent, std::string_view subKey, std::uint32_t access, bool create, KeyHandle& result)
{
    result = nullptr;
    if (parent == nullptr)
        return kInvalidHandle;
    auto key = std::make_unique<KeyObject>();
    key->root = parent->root;
    key->path = parent->path;
    for (std::string& part : splitPath(subKey))
        key->path.push_back(std::move(part));
    key->access = access;

    // Up to "services" the file model may hold keys of its own beside ours; those win.
    bool facts = key->root == Root::LocalMachine && matchFactsKey(key->path, *key);
    // Paths of up to three parts go to the file model when the folder exists there, or when the
    // caller wants to create it. Deeper matching paths are Facts keys in either case.
    if (facts && key->path.size() <= 3) {
        std::string folder;
        facts = resolveFolder(key->root, key->path, false, folder) == kFileNotFound && !create;
    }
    if (facts) {
        key->kind = KeyObject::Kind::Facts;
        if (key->interfaceKey) {
            const std::uint32_t found = findAdapter(*key);
            // Adapter keys cannot be made by hand, so creating one for an unknown adapter is
            // denied, while a plain open reports it as not found.
            if (found != kSuccess)
                return found == kFileNotFound && create ? kAccessDenied : found;
        }
        if ((access & kWriteRights) && ::geteuid() != 0)
            return kAccessDenied;
    } else {
        key->kind = KeyObject::Kind::File;
        if (const std::uint32_t status = resolveFolder(key->root, key->path, create, key->folder))
            return status;
        if (const std::uint32_t status = checkFolderAccess(key->folder, access))
            return status;
    }
    result = key.release();
    return kSuccess;
}

// Replaces the servers of the key's own family and leaves the other family alone. The whole list
// is checked before the resolver file is opened, so one bad entry changes nothing.
std::uint32_t setNameServers(const KeyObject& key, const std::uint8_t* data, std::uint32_t size)
{
    const std::string text = utf8(data, size);
    std::vector<std::string> servers;
    std::size_t at = 0;
    // An empty text means no servers and clears the family. A trailing comma leaves an empty last
    // part, which fails the address check.
    while (!text.empty() && at <= text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, end - at);
        if (!(key.ipv6 ? isStrictIPv6(part) : isStrictIPv4(part)))
            return kInvalidParameter;
        servers.push_back(part);
        at = end + 1;
    }
    ResolverFile file;
    if (const int error = file.open())
        return fromErrno(error);
    std::string content;
    if (const int error = file.read(content))
        return fromErrno(error);
    const std::string changed = replaceNameservers(
        content, key.ipv6 ? NameserverFamily::IPv6 : NameserverFamily::IPv4, servers);
    // Skips the truncate and rewrite when the list is already in place.
    if (changed == content)
        return kSuccess;
    return fromErrno(file.replace(changed));
}

} // namespace

KeyHandle classesRoot() { return &predefinedKeys[0]; }
KeyHandle currentUser() { return &predefinedKeys[1]; }
KeyHandle localMachine() { return &predefinedKeys[2]; }
KeyHandle users() { return &predefinedKeys[3]; }
KeyHandle currentConfig() { return &predefinedKeys[4]; }

std::string modelDirectory()
{
    return underSystemRoot("var/lib/vaxo/registry");
}

std::uint32_t openKey(KeyHandle parent, std::string_view subKey, std::uint32_t access, KeyHandle& result)
{
    return open(parent, subKey, access, false, result);
}

std::uint32_t createKey(KeyHandle parent, std::string_view subKey, std::uint32_t access, KeyHandle& result)
{
    return open(parent, subKey, access, true, result);
}

// Predefined handles are accepted and left alone; a handle from openKey or createKey is freed and
// must not be used again.
std::uint32_t closeKey(KeyHandle key)
{
    if (key == nullptr)
        return kInvalidHandle;
    if (!isPredefined(key))
        delete key;
    return kSuccess;
}

// Call with null `data` to learn type and size, then again with a buffer. The size is set before
// the capacity check, so a kMoreData answer also tells how much room is needed.
std::uint32_t queryValue(KeyHandle key, std::string_view name, std::uint32_t& type, std::uint32_t& size,
                         void* data, std::uint32_t capacity)
{
    if (key == nullptr || key->kind == KeyObject::Kind::Predefined)
        return key == nullptr ? kInvalidHandle : kFileNotFound;
    if (!(key->access & kQueryValue))
        return kAccessDenied;
    std::vector<std::uint8_t> bytes;
    if (key->kind == KeyObject::Kind::Facts) {
        // NameServer is the only value a Facts key has, and only at adapter level. The servers
        // come from the one resolver file, so each adapter shows the same list.
        if (!key->interfaceKey || !sameName(name, "NameServer"))
            return kFileNotFound;
        ResolverServers servers;
        if (const int error = readResolverServers(servers))
            return fromErrno(error);
        bytes = utf16le(join(key->ipv6 ? servers.ipv6 : servers.ipv4, ','));
        type = kString;
    } else {
        const std::vector<StoredValue> values = readValues(key->folder);
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const StoredValue& v) { return sameName(v.name, name); });
        if (found == values.end())
            return kFileNotFound;
        bytes = found->data;
        type = found->type;
    }
    size = static_cast<std::uint32_t>(bytes.size());
    if (data == nullptr)
        return kSuccess;
    if (capacity < size)
        return kMoreData;
    std::memcpy(data, bytes.data(), bytes.size());
    return kSuccess;
}

// For a File key the whole list is read, changed in memory and written back. An existing value
// keeps its stored spelling when the caller's differs only in letter case.
std::uint32_t setValue(KeyHandle key, std::string_view name, std::uint32_t type, const void* data, std::uint32_t size)
{
    if (key == nullptr || key->kind == KeyObject::Kind::Predefined)
        return key == nullptr ? kInvalidHandle : kAccessDenied;
    if (!(key->access & kSetValue))
        return kAccessDenied;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (key->kind == KeyObject::Kind::Facts) {
        if (!key->interfaceKey || !sameName(name, "NameServer") || type != kString)
            return kAccessDenied;
        return setNameServers(*key, bytes, size);
    }
    std::vector<StoredValue> values = readValues(key->folder);
    auto found = std::find_if(values.begin(), values.end(), [&](const StoredValue& v) { return sameName(v.name, name); });
    if (found == values.end())
        found = values.insert(values.end(), StoredValue { std::string(name), type, {} });
    found->type = type;
    found->data.assign(bytes, bytes + size);
    return writeValues(key->folder, values);
}

// Goes through a matching errno to borrow the C library's wording. Codes not listed, success among
// them, give an empty text.
std::string errorText(std::uint32_t code)
{
    int error = 0;
    switch (code) {
    case kFileNotFound:
        error = ENOENT;
        break;
    case kAccessDenied:
        error = EACCES;
        break;
    case kInvalidHandle:
        error = EBADF;
        break;
    case kInvalidParameter:
        error = EINVAL;
        break;
    case kMoreData:
        error = EOVERFLOW;
        break;
    case kIoError:
        error = EIO;
        break;
    default:
        return {};
    }
    return std::strerror(error);
}

} // namespace platform::registry
