#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The packet filter engine as the kill switch sees it: one session on the engine, a provider that
// owns everything, a sublayer that holds the filters, and keyed filters with layer, weight, action
// and conditions. Changes can be grouped in a transaction that applies all of them or none.
namespace platform {

// Results are errno values; 0 is success.
using FilterResult = std::uint32_t;
constexpr FilterResult kFilterOk = 0;
constexpr FilterResult kFilterAlreadyExists = EEXIST;
constexpr FilterResult kFilterNotFound = ENOENT;
constexpr FilterResult kFilterEngineClosed = EBADF;
constexpr FilterResult kFilterInUse = EBUSY;
constexpr FilterResult kFilterInvalid = EINVAL;

// Where a filter authorises traffic: new connections made by this machine, or connections
// accepted from elsewhere, per IP version.
enum class FilterLayer {
    AuthConnectV4,
    AuthRecvAcceptV4,
    AuthConnectV6,
    AuthRecvAcceptV6,
};

enum class FilterAction {
    Block,
    Permit,
};

enum class ConditionField {
    IpProtocol,
    IpLocalPort,
    IpRemotePort,
    IpLocalAddress,
    IpRemoteAddress,
    IpLocalInterface,
    Flags,
};

enum class ConditionMatch {
    Equal,
    FlagsAllSet,
};

// Condition flag: the traffic is loopback traffic.
constexpr std::uint32_t kConditionFlagIsLoopback = 0x00000001;

// An IPv4 network, address and mask in host byte order.
struct Ipv4AddressAndMask {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    bool operator==(const Ipv4AddressAndMask& other) const
    {
        return address == other.address && mask == other.mask;
    }
};

// The typed value a condition compares with: 8-bit (protocol), 16-bit (port), 32-bit (IPv4 address
// in host byte order, or flags), 64-bit (interface LUID) or an IPv4 network.
using ConditionValue = std::variant<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, Ipv4AddressAndMask>;

struct FilterCondition {
    ConditionField field = ConditionField::IpProtocol;
    ConditionMatch match = ConditionMatch::Equal;
    ConditionValue value = std::uint8_t(0);
    bool operator==(const FilterCondition& other) const
    {
        return field == other.field && match == other.match && value == other.value;
    }
};

struct FilterProviderInfo {
    std::string key; // a GUID in braces
    std::string displayName;
    std::string description;
    bool persistent = false;
};

struct FilterSublayerInfo {
    std::string key;
    std::string displayName;
    std::string description;
    std::string providerKey;
    std::uint16_t weight = 0;
    bool persistent = false;
};

// Conditions on the same field match when any of them matches; conditions on different fields
// must all match. Within a sublayer a higher weight is judged first.
struct FilterInfo {
    std::string key;
    std::string displayName;
    std::string providerKey;
    std::string sublayerKey;
    FilterLayer layer = FilterLayer::AuthConnectV4;
    std::uint8_t weight = 0;
    FilterAction action = FilterAction::Block;
    std::vector<FilterCondition> conditions;
    // The filter also judges flows this machine routes between other hosts (containers, virtual
    // machines, a network it shares). Such a flow is taken as accepted from the host that opened
    // it and opened by this machine towards the far end, so it passes only when an accept-layer
    // filter and a connect-layer filter both permit it.
    bool routed = false;
};

// Changes that a session checked and held back (FilterEngine::holdChanges) for a transaction to
// send, possibly one of another session. Move-only; dropping it drops the changes.
class HeldFilterChanges {
public:
    HeldFilterChanges();
    ~HeldFilterChanges();
    HeldFilterChanges(HeldFilterChanges&& other) noexcept;
    HeldFilterChanges& operator=(HeldFilterChanges&& other) noexcept;
    HeldFilterChanges(const HeldFilterChanges&) = delete;
    HeldFilterChanges& operator=(const HeldFilterChanges&) = delete;

    bool empty() const;

private:
    friend class FilterEngine;
    struct Changes;
    std::unique_ptr<Changes> m_changes;
};

// One session on the filter engine. Objects added through it stay after it is closed (the
// session is never dynamic). Outside a transaction every change applies at once, unless changes
// are held; inside one, changes apply together at commit, and closing the session without a
// commit drops them all.
class FilterEngine {
public:
    // `tableName` names the kernel object that holds this system's provider; every object of the
    // session lives in it.
    FilterEngine(std::string sessionName, std::string tableName);
    ~FilterEngine();
    FilterEngine(const FilterEngine&) = delete;
    FilterEngine& operator=(const FilterEngine&) = delete;

    // Opens the local engine and checks that this process may change it.
    FilterResult open();
    // Closes the session; an open transaction is abandoned.
    FilterResult close();
    bool isOpen() const;

    // `earlier` (held changes, see holdChanges) go first in the transaction and reach the kernel
    // with its commit, together with its own changes, or not at all. Each is checked again against
    // the kernel's state: one that has become moot (its object already gone, or already there)
    // is dropped; any other refusal fails the begin.
    FilterResult beginTransaction(HeldFilterChanges earlier = {});
    FilterResult commitTransaction();
    FilterResult abortTransaction();

    // Outside a transaction each change reaches the kernel at once. From holdChanges() on, a change
    // is checked and answered the same way but held back, until takeHeldChanges() hands the held
    // changes out. So a removal can go to the kernel in the same transaction as the installation
    // that follows it, and no moment passes between the two; closing the session before the
    // hand-over drops them.
    FilterResult holdChanges();
    HeldFilterChanges takeHeldChanges();

    // The kernel object named at construction is the provider's, whatever it holds: one that
    // names no provider or another one is replaced by the new provider in the same change.
    FilterResult addProvider(const FilterProviderInfo& provider);
    FilterResult addSublayer(const FilterSublayerInfo& sublayer);
    FilterResult addFilter(const FilterInfo& filter);

    FilterResult deleteFilterByKey(const std::string& key);
    // Fails with kFilterInUse while filters remain in the sublayer.
    FilterResult deleteSublayerByKey(const std::string& key);
    // Fails with kFilterInUse while its sublayer remains. A kernel object of the session's name
    // that names no provider or another one is deleted whole.
    FilterResult deleteProviderByKey(const std::string& key);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
