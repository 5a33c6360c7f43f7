#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the GUI's DNS-leak guard hands the tool, after the word "setdns", as one token:
//   fix:      <DNS list>$save:<adapter settings text>
//   restore:  <adapter settings text>$reset:
// The DNS list is addresses joined with ","; the adapter settings text is records joined with
// "#", each "ID=<GUID>;NAME=<object path>;IPV4=<list>;IPV6=<list>". The service's tokenizer has
// removed the double quotes of the object path on the way.
//
// The token comes from a user's program and ends up in a file every program of the machine reads,
// so it is taken only in this exact shape: addresses in their strict forms, a GUID in braces,
// an object path of the characters such a path is made of.
namespace dnskeeper {

struct AdapterRecord {
    std::string id;
    std::string name;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
};

struct SetDnsRequest {
    enum class Kind { Apply, Restore };
    Kind kind = Kind::Apply;
    std::vector<std::string> servers; // Apply: the VPN's servers, in order
    std::vector<AdapterRecord> adapters;
};

// False, with the reason in `why`, for anything outside the shapes above.
bool parseSetDns(std::string_view text, SetDnsRequest& request, std::string& why);
bool parseAdapterRecords(std::string_view text, std::vector<AdapterRecord>& records, std::string& why);
bool parseAdapterRecord(std::string_view text, AdapterRecord& record, std::string& why);

bool isAdapterId(std::string_view text);
bool isObjectPath(std::string_view text);

// Every server of the records, IPv4 first, each once, in record order.
std::vector<std::string> recordServers(const std::vector<AdapterRecord>& records);

} // namespace dnskeeper
