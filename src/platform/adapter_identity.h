#pragma once

#include <string>
#include <string_view>

// Windows names an adapter by its instance GUID and shows a friendly name; Linux has only the
// interface name and index. Every user of adapter identity maps them the same way, here:
//   adapter name (instance GUID) = name-based UUID (v5) of the interface name, upper case, in braces
//   friendly name                = the interface name
namespace platform {

// "{XXXXXXXX-XXXX-5XXX-XXXX-XXXXXXXXXXXX}" for `interfaceName`; the same name always gives the
// same text, on every machine.
std::string adapterInstanceId(std::string_view interfaceName);

} // namespace platform
