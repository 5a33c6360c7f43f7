/*
 * Builds the nft batch of a complete installation for tests, from the same FilterSet groups and
 * provider and sublayer data that the shutwall code defines, so that a test needs no session or
 * kernel table.
 */
#pragma once

#include "platform/linux/filter_engine_nft.h"
#include "shutwall/filterset.h"
#include "shutwall/wfpsession.h"

#include <string>
#include <vector>

namespace Vaxon::ShutWall::Testing {

// The operations of a full installation into an empty table, as the tool's groups add them.
inline std::vector<platform::nft::Operation> installOperations(const std::vector<std::uint64_t>& luids,
                                                               const std::string& server)
{
    std::vector<platform::nft::Operation> operations;
    // The provider and the sublayer come before the filters, which refer to both by key.
    operations.push_back(platform::nft::AddProvider{FilterProvider().info()});
    operations.push_back(platform::nft::AddSublayer{FilterSublayer().info()});
    for (const auto& group : {FilterSet::denyFilters(), FilterSet::loopbackFilters(), FilterSet::tunnelFilters(luids, server),
                              FilterSet::lanFilters(), FilterSet::dhcpFilters()})
        for (const RowFilter& filter : group)
            operations.push_back(platform::nft::AddFilter{FilterSet::filterFor(filter.row, filter.conditions)});
    return operations;
}

inline std::string installBatch(const std::vector<std::uint64_t>& luids, const std::string& server)
{
    // The empty second argument stands for a table with nothing in it. If buildBatch returns
    // something other than the text, std::get throws and the test fails.
    auto batch = platform::nft::buildBatch(WfpSession::kTableName, {}, installOperations(luids, server));
    return std::get<std::string>(batch);
}

} // namespace Vaxon::ShutWall::Testing
