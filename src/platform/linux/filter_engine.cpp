#include "platform/filter_engine.h"

#include "platform/linux/filter_engine_nft.h"
#include "platform/linux/nft_context.h"
#include "platform/linux/nft_table_reader.h"

#include <algorithm>

namespace platform {

namespace {

// A change that is moot when checked again: what it would do is done already.
bool isMoot(const nft::Operation& operation, FilterResult result)
{
    const bool deletion = std::holds_alternative<nft::DeleteFilter>(operation)
                          || std::holds_alternative<nft::DeleteSublayer>(operation)
                          || std::holds_alternative<nft::DeleteProvider>(operation);
    return result == (deletion ? kFilterNotFound : kFilterAlreadyExists);
}

} // namespace

struct HeldFilterChanges::Changes {
    std::vector<nft::Operation> operations;
};

HeldFilterChanges::HeldFilterChanges() = default;
HeldFilterChanges::~HeldFilterChanges() = default;
HeldFilterChanges::HeldFilterChanges(HeldFilterChanges&& other) noexcept = default;
HeldFilterChanges& HeldFilterChanges::operator=(HeldFilterChanges&& other) noexcept = default;

bool HeldFilterChanges::empty() const
{
    return !m_changes || m_changes->operations.empty();
}

// The engine's view of its table: what the kernel held when the transaction (or the holding of
// changes) began, and the changes queued since. Existence checks answer from the view, so
// "already exists" and "not found" inside a transaction account for the changes before them.
//
// The table's name belongs to the session: the provider is whatever table holds that name. A
// table there that names no provider, or another one (left by another build, or planted), is
// no one else's to keep: deleting the provider takes it whole, and adding the provider replaces
// it, in the same batch.
class FilterEngine::Impl {
public:
    Impl(std::string sessionName, std::string tableName)
        : m_sessionName(std::move(sessionName)), m_table(std::move(tableName))
    {
    }

    FilterResult open()
    {
        if (m_context.isOpen())
            return kFilterOk;
        if (const int error = m_context.open(); error != 0)
            return static_cast<FilterResult>(error);
        // Creating the context touches nothing. Asking for the ruleset's generation proves that this
        // process may use netlink's firewall side at all (every request there needs CAP_NET_ADMIN),
        // as opening the engine does elsewhere, without the cost of a listing.
        std::uint32_t generation = 0;
        if (const int error = nft::readRulesetGeneration(generation); error != 0) {
            m_context.close();
            return static_cast<FilterResult>(error);
        }
        return kFilterOk;
    }

    FilterResult close()
    {
        if (!m_context.isOpen())
            return kFilterEngineClosed;
        dropTransaction();
        m_context.close();
        return kFilterOk;
    }

    bool isOpen() const { return m_context.isOpen(); }

    FilterResult beginTransaction(std::vector<nft::Operation> earlier)
    {
        if (const FilterResult result = startQueueing(Mode::Transaction); result != kFilterOk)
            return result;
        // The kernel may have changed since these were checked; what they would do is judged again
        // against what it holds now.
        for (nft::Operation& operation : earlier) {
            const FilterResult result = check(operation);
            if (result == kFilterOk) {
                queue(std::move(operation));
            } else if (!isMoot(operation, result)) {
                dropTransaction();
                return result;
            }
        }
        return kFilterOk;
    }

    FilterResult holdChanges() { return startQueueing(Mode::Holding); }

    std::vector<nft::Operation> takeHeldChanges()
    {
        if (m_mode != Mode::Holding)
            return {};
        std::vector<nft::Operation> held = std::move(m_operations);
        dropTransaction();
        return held;
    }

    FilterResult commitTransaction()
    {
        if (!m_context.isOpen())
            return kFilterEngineClosed;
        if (m_mode != Mode::Transaction)
            return kFilterInvalid;
        const FilterResult result = apply();
        dropTransaction();
        return result;
    }

    FilterResult abortTransaction()
    {
        if (!m_context.isOpen())
            return kFilterEngineClosed;
        if (m_mode != Mode::Transaction)
            return kFilterInvalid;
        dropTransaction();
        return kFilterOk;
    }

    FilterResult change(nft::Operation operation)
    {
        if (!m_context.isOpen())
            return kFilterEngineClosed;
        const bool implicit = m_mode == Mode::Direct;
        if (implicit) {
            if (const FilterResult result = snapshot(); result != kFilterOk)
                return result;
        }
        FilterResult result = check(operation);
        if (result == kFilterOk) {
            queue(std::move(operation));
            if (implicit)
                result = apply();
        }
        if (implicit)
            dropTransaction();
        return result;
    }

private:
    // Direct: each change goes to the kernel at once. Holding and Transaction queue them in the
    // view; only a transaction sends them.
    enum class Mode { Direct, Holding, Transaction };

    FilterResult startQueueing(Mode mode)
    {
        if (!m_context.isOpen())
            return kFilterEngineClosed;
        if (m_mode != Mode::Direct)
            return kFilterInUse;
        if (const FilterResult result = snapshot(); result != kFilterOk)
            return result;
        m_mode = mode;
        return kFilterOk;
    }

    FilterResult run(const std::string& commands) { return static_cast<FilterResult>(m_context.run(commands)); }

    FilterResult snapshot()
    {
        m_before = {};
        if (const int error = nft::readTableState(m_table, m_before); error != 0)
            return static_cast<FilterResult>(error);
        m_tableExists = m_before.exists;
        m_provider = m_before.providerKey();
        m_sublayer = m_before.sublayerKey();
        m_filters.clear();
        for (const auto& chain : m_before.chains)
            for (const auto& rule : chain.rules)
                if (!rule.key.empty() && !hasFilter(rule.key))
                    m_filters.push_back(rule.key);
        return kFilterOk;
    }

    bool hasFilter(const std::string& key) const
    {
        return std::find(m_filters.begin(), m_filters.end(), key) != m_filters.end();
    }

    FilterResult check(const nft::Operation& operation) const
    {
        if (auto op = std::get_if<nft::AddProvider>(&operation)) {
            if (m_tableExists && m_provider == op->provider.key)
                return kFilterAlreadyExists;
            return nft::isValidKey(op->provider.key) ? kFilterOk : kFilterInvalid;
        }
        if (auto op = std::get_if<nft::AddSublayer>(&operation)) {
            if (m_provider.empty() || m_provider != op->sublayer.providerKey)
                return kFilterNotFound;
            if (!m_sublayer.empty())
                return m_sublayer == op->sublayer.key ? kFilterAlreadyExists : kFilterInUse;
            return nft::isValidKey(op->sublayer.key) ? kFilterOk : kFilterInvalid;
        }
        if (auto op = std::get_if<nft::AddFilter>(&operation)) {
            if (hasFilter(op->filter.key))
                return kFilterAlreadyExists;
            if (m_provider.empty() || m_provider != op->filter.providerKey || m_sublayer.empty()
                || m_sublayer != op->filter.sublayerKey)
                return kFilterNotFound;
            // Refuse a filter without an nftables form now, not at commit.
            auto rules = nft::filterRules(op->filter);
            if (auto error = std::get_if<FilterResult>(&rules))
                return *error;
            return kFilterOk;
        }
        if (auto op = std::get_if<nft::DeleteFilter>(&operation))
            return hasFilter(op->key) ? kFilterOk : kFilterNotFound;
        if (auto op = std::get_if<nft::DeleteSublayer>(&operation)) {
            if (m_sublayer.empty() || m_sublayer != op->key)
                return kFilterNotFound;
            return m_filters.empty() ? kFilterOk : kFilterInUse;
        }
        if (auto op = std::get_if<nft::DeleteProvider>(&operation)) {
            if (!m_tableExists)
                return kFilterNotFound;
            if (m_provider != op->key)
                return kFilterOk;
            return m_sublayer.empty() ? kFilterOk : kFilterInUse;
        }
        return kFilterInvalid;
    }

    // Records a checked change in the view. Removing what this transaction added only drops the
    // queued addition: the kernel never saw it.
    void queue(nft::Operation operation)
    {
        auto dropQueued = [this](auto predicate) {
            const auto before = m_operations.size();
            m_operations.erase(std::remove_if(m_operations.begin(), m_operations.end(), predicate), m_operations.end());
            return m_operations.size() != before;
        };
        if (auto op = std::get_if<nft::AddProvider>(&operation)) {
            if (m_tableExists) {
                // A table of our name that is not this provider's: it goes in the same batch.
                m_operations.push_back(nft::DeleteProvider{m_provider});
                m_sublayer.clear();
                m_filters.clear();
            }
            m_tableExists = true;
            m_provider = op->provider.key;
        } else if (auto op = std::get_if<nft::AddSublayer>(&operation)) {
            m_sublayer = op->sublayer.key;
        } else if (auto op = std::get_if<nft::AddFilter>(&operation)) {
            m_filters.push_back(op->filter.key);
        } else if (auto op = std::get_if<nft::DeleteFilter>(&operation)) {
            m_filters.erase(std::find(m_filters.begin(), m_filters.end(), op->key));
            const std::string key = op->key;
            if (dropQueued([&](const nft::Operation& o) {
                    auto add = std::get_if<nft::AddFilter>(&o);
                    return add && add->filter.key == key;
                }))
                return;
        } else if (std::get_if<nft::DeleteSublayer>(&operation)) {
            m_sublayer.clear();
            if (dropQueued([](const nft::Operation& o) { return std::holds_alternative<nft::AddSublayer>(o); }))
                return;
        } else if (std::get_if<nft::DeleteProvider>(&operation)) {
            // The table goes with everything in it.
            m_tableExists = false;
            m_provider.clear();
            m_sublayer.clear();
            m_filters.clear();
            if (dropQueued([](const nft::Operation& o) { return std::holds_alternative<nft::AddProvider>(o); }))
                return;
        }
        m_operations.push_back(std::move(operation));
    }

    FilterResult apply()
    {
        if (m_operations.empty())
            return kFilterOk;
        auto batch = nft::buildBatch(m_table, m_before, m_operations);
        if (auto error = std::get_if<FilterResult>(&batch))
            return *error;
        // One batch is one netlink transaction: the kernel applies all of it or nothing.
        return run(std::get<std::string>(batch));
    }

    void dropTransaction()
    {
        m_mode = Mode::Direct;
        m_operations.clear();
        m_before = {};
        m_tableExists = false;
        m_provider.clear();
        m_sublayer.clear();
        m_filters.clear();
    }

    std::string m_sessionName;
    std::string m_table;
    nft::Context m_context;
    Mode m_mode = Mode::Direct;
    nft::TableState m_before;
    std::vector<nft::Operation> m_operations;
    bool m_tableExists = false;
    std::string m_provider;
    std::string m_sublayer;
    std::vector<std::string> m_filters;
};

FilterEngine::FilterEngine(std::string sessionName, std::string tableName)
    : m_impl(std::make_unique<Impl>(std::move(sessionName), std::move(tableName)))
{
}

FilterEngine::~FilterEngine()
{
    if (m_impl->isOpen())
        m_impl->close();
}

FilterResult FilterEngine::open() { return m_impl->open(); }
FilterResult FilterEngine::close() { return m_impl->close(); }
bool FilterEngine::isOpen() const { return m_impl->isOpen(); }
FilterResult FilterEngine::beginTransaction(HeldFilterChanges earlier)
{
    std::vector<nft::Operation> operations;
    if (earlier.m_changes)
        operations = std::move(earlier.m_changes->operations);
    return m_impl->beginTransaction(std::move(operations));
}
FilterResult FilterEngine::commitTransaction() { return m_impl->commitTransaction(); }
FilterResult FilterEngine::abortTransaction() { return m_impl->abortTransaction(); }
FilterResult FilterEngine::holdChanges() { return m_impl->holdChanges(); }

HeldFilterChanges FilterEngine::takeHeldChanges()
{
    HeldFilterChanges held;
    held.m_changes = std::make_unique<HeldFilterChanges::Changes>();
    held.m_changes->operations = m_impl->takeHeldChanges();
    return held;
}
FilterResult FilterEngine::addProvider(const FilterProviderInfo& provider) { return m_impl->change(nft::AddProvider{provider}); }
FilterResult FilterEngine::addSublayer(const FilterSublayerInfo& sublayer) { return m_impl->change(nft::AddSublayer{sublayer}); }
FilterResult FilterEngine::addFilter(const FilterInfo& filter) { return m_impl->change(nft::AddFilter{filter}); }
FilterResult FilterEngine::deleteFilterByKey(const std::string& key) { return m_impl->change(nft::DeleteFilter{key}); }
FilterResult FilterEngine::deleteSublayerByKey(const std::string& key) { return m_impl->change(nft::DeleteSublayer{key}); }
FilterResult FilterEngine::deleteProviderByKey(const std::string& key) { return m_impl->change(nft::DeleteProvider{key}); }

} // namespace platform
