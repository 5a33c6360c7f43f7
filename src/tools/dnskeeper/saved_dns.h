#pragma once

#include "dns_settings.h"

#include <string>
#include <string_view>
#include <vector>

// VAXO-DNS.ini: what the tool replaced, kept until it has put it back. Written before the first
// change of a connection and left alone by later ones, so it always holds the user's own
// settings; removed once they are back. The service's start looks for it to undo a connection
// that ended without its restore.
//
//   ; ... comment lines start with ";" or "#"
//   [resolver]
//   content=<the resolver file's bytes before the change, base64>
//   [adapter1]
//   ID=<adapter GUID>
//   NAME=<adapter object path>
//   IPV4=<IPv4 servers joined with ",">
//   IPV6=<IPv6 servers joined with ",">
//   [adapter2]
//   ...
//
// The adapter sections are the GUI's adapter settings text, one record each, with the same
// field names. A restore writes the saved bytes back exactly; only a file without a
// [resolver] section falls back to the adapters' servers. Every value is checked when read
// again, as when it came from the command line.
namespace dnskeeper {

struct SavedDns {
    bool hasContent = false;
    std::string content;
    std::vector<AdapterRecord> adapters;
};

std::string formatSavedDns(const SavedDns& saved);
// False, with the reason, for a file that is not as formatSavedDns writes it.
bool parseSavedDns(std::string_view text, SavedDns& saved, std::string& why);

std::string toBase64(std::string_view bytes);
bool fromBase64(std::string_view text, std::string& bytes);

} // namespace dnskeeper
