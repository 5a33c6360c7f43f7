#pragma once

// What `nft -a list table` prints, read back into the filter engine's picture of a table: test
// fixtures are written as nft prints them, and nft's own listing of a real table is the measure
// of what the engine reads from the kernel.

#include "platform/linux/filter_engine_nft.h"

#include <exception>
#include <sstream>
#include <string>

namespace Vaxon::ShutWall::Testing {

inline std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Lines it does not know are skipped.
inline platform::nft::TableState parseTableListing(const std::string& listing)
{
    platform::nft::TableState state;
    std::istringstream lines(listing);
    std::string raw;
    platform::nft::ChainEntry* current = nullptr;
    while (std::getline(lines, raw)) {
        const std::string line = trimmed(raw);
        if (startsWith(line, "table ")) {
            state.exists = true;
            continue;
        }
        if (startsWith(line, "chain ")) {
            platform::nft::ChainEntry entry;
            entry.name = line.substr(6, line.find(' ', 6) - 6);
            state.chains.push_back(entry);
            current = &state.chains.back();
            continue;
        }
        if (line == "}") {
            current = nullptr;
            continue;
        }
        const std::string commentPrefix = "comment \"";
        if (startsWith(line, commentPrefix) && line.back() == '"') {
            const std::string text = line.substr(commentPrefix.size(), line.size() - commentPrefix.size() - 1);
            (current ? current->comment : state.comment) = text;
            continue;
        }
        const auto handleAt = line.rfind(" # handle ");
        if (current == nullptr || handleAt == std::string::npos || startsWith(line, "type "))
            continue;
        platform::nft::RuleEntry rule;
        try {
            rule.handle = std::stoull(line.substr(handleAt + 10));
        } catch (const std::exception&) {
            continue;
        }
        const std::string body = line.substr(0, handleAt);
        const auto commentAt = body.rfind(" comment \"");
        if (commentAt != std::string::npos && body.back() == '"') {
            const std::string comment = body.substr(commentAt + 10, body.size() - commentAt - 11);
            if (auto filter = platform::nft::parseFilterComment(comment)) {
                rule.key = filter->key;
                rule.weight = filter->weight;
            }
        }
        current->rules.push_back(rule);
    }
    return state;
}

} // namespace Vaxon::ShutWall::Testing
