/*
 * Converts SavedDns to the text of the saved file and back. formatSavedDns writes the resolver
 * content as base64 on one line, followed by a section per adapter; parseSavedDns walks the lines,
 * collects the values of the open adapter section and has parseAdapterRecord check them when the
 * section ends. The two must stay in step on section names and keys, because the parser skips
 * names it does not know instead of reporting them.
 */
#include "saved_dns.h"

namespace dnskeeper {

namespace {

// The position of a character is its 6-bit value; encoder and decoder share the table.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string join(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& entry : list)
        text += (text.empty() ? "" : ",") + entry;
    return text;
}

// Removes a carriage return at the end as well, so lines ending in CR LF parse like plain ones.
std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

} // namespace

std::string toBase64(std::string_view bytes)
{
    std::string text;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46,
        // which is "TWFu". The casts keep bytes above 7F from being sign-extended into their
        // neighbours.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    // One or two bytes are left, and the missing ones count as zero bits: 4D alone gives "TQ==",
    // 4D 61 gives "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Takes no line breaks or spaces, and an empty text decodes to empty bytes. After false, bytes may
// hold the part decoded so far.
bool fromBase64(std::string_view text, std::string& bytes)
{
    bytes.clear();
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned v = 0;
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            unsigned digit = 0;
            // Padding is accepted in the last two places of the final group. Elsewhere "=" is
            // looked up below and fails, as it is not in the alphabet.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
            } else if (padding > 0) {
                // A digit after padding, as in "AB=C".
                return false;
            } else {
                // The length 64 leaves out the terminating zero, so a zero byte in the text is not
                // taken for a digit.
                const char* found = std::char_traits<char>::find(kAlphabet, 64, c);
                if (found == nullptr)
                    return false;
                digit = static_cast<unsigned>(found - kAlphabet);
            }
            v = (v << 6) | digit;
        }
        // Padding tells how many bytes are real: none gives three, one gives two, two gives one.
        bytes += static_cast<char>((v >> 16) & 0xFF);
        if (padding < 2)
            bytes += static_cast<char>((v >> 8) & 0xFF);
        if (padding < 1)
            bytes += static_cast<char>(v & 0xFF);
    }
    return true;
}

std::string formatSavedDns(const SavedDns& saved)
{
    std::string text =
        "; Saved by dnskeeper before it put the VPN's DNS servers in place; it puts them back and\n"
        "; removes this file when the connection ends, or the service does at its next start.\n";
    if (saved.hasContent)
        text += "[resolver]\ncontent=" + toBase64(saved.content) + "\n";
    // The number just keeps section names distinct; the parser looks at the "adapter" prefix and
    // keeps file order.
    int number = 0;
    for (const AdapterRecord& record : saved.adapters) {
        text += "[adapter" + std::to_string(++number) + "]\n";
        text += "ID=" + record.id + "\n";
        text += "NAME=" + record.name + "\n";
        text += "IPV4=" + join(record.ipv4) + "\n";
        text += "IPV6=" + join(record.ipv6) + "\n";
    }
    return text;
}

bool parseSavedDns(std::string_view text, SavedDns& saved, std::string& why)
{
    saved = SavedDns();
    std::string section;
    std::string id, name, ipv4, ipv6;
    bool inAdapter = false;
    // Closes the open adapter section, if there is one. A key that was missing is empty here, so a
    // section without ID fails the GUID check, while missing server lists count as empty.
    auto finishAdapter = [&]() {
        if (!inAdapter)
            return true;
        inAdapter = false;
        AdapterRecord record;
        if (!parseAdapterRecord("ID=" + id + ";NAME=" + name + ";IPV4=" + ipv4 + ";IPV6=" + ipv6, record, why))
            return false;
        saved.adapters.push_back(std::move(record));
        return true;
    };

    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further line break find returns npos, and min turns that into the end of the
        // text; at then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                why = "a section line without its closing bracket";
                return false;
            }
            if (!finishAdapter())
                return false;
            section = std::string(line.substr(1, line.size() - 2));
            if (section.rfind("adapter", 0) == 0) {
                inAdapter = true;
                // Cleared so that a key missing from this section does not take the previous
                // adapter's value.
                id = name = ipv4 = ipv6 = "";
            }
            continue;
        }
        // The first "=" separates key and value, so base64 padding and the "=" of an object path
        // stay in the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            why = "a line that is neither a section nor key=value";
            return false;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (section == "resolver" && key == "content") {
            if (!fromBase64(value, saved.content)) {
                why = "the saved resolver file is not base64";
                return false;
            }
            // Set even when the value is empty, which stands for an empty resolver file.
            saved.hasContent = true;
        } else if (inAdapter) {
            if (key == "ID")
                id = value;
            else if (key == "NAME")
                name = value;
            else if (key == "IPV4")
                ipv4 = value;
            else if (key == "IPV6")
                ipv6 = value;
        }
    }
    // The last adapter has no section line after it to close it, so it is checked and added here.
    return finishAdapter();
}

} // namespace dnskeeper
