// The resolver file's text rules and the DNS tool's allow list and saved-settings format.
#include "platform/resolver_config.h"

#include "dns_settings.h"
#include "saved_dns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using platform::NameserverFamily;

namespace {

// Checks the text handling of the resolver file and the DNS tool: rewriting and reading name
// server lines, the mark that shows a change of servers, strict address forms, the argument the
// tool accepts, and the saved settings with their Base64. The tests pass strings in and compare
// what comes out; only the mark test needs a real file, which it puts in a temporary folder named
// by VAXO_SYSTEM_ROOT. Two of the checks are tables whose rows run as separate tests.
struct RewriteCase {
    const char* name;
    const char* before;
    NameserverFamily family;
    std::vector<std::string> servers;
    const char* after;
};

// Readable test names: the case's own words.
void PrintTo(const RewriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class Rewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, ReplacesOnlyTheNameServerLines)
{
    const RewriteCase& c = GetParam();
    // The whole text is compared, so a changed byte in a line that had to stay fails too.
    EXPECT_EQ(platform::replaceNameservers(c.before, c.family, c.servers), c.after) << c.name;
}

// New servers take the place of the first line they replace, and further lines of the chosen
// family go. In the IPv4 case two old lines become one and the IPv6 line between them stays. If
// the family has no line, the new ones follow the last name server, or the end of the text if
// there is none. An empty list only removes. In the last case the kept line holds its CR LF, while
// the new line ends in LF alone.
INSTANTIATE_TEST_SUITE_P(Resolver, Rewrite, testing::Values(
    RewriteCase { "in place of the first, search and options kept",
                  "# generated\nsearch lab.example\nnameserver 192.0.2.53\noptions edns0\nnameserver fd00::53\n",
                  NameserverFamily::Any, { "10.8.0.1", "10.8.0.2" },
                  "# generated\nsearch lab.example\nnameserver 10.8.0.1\nnameserver 10.8.0.2\noptions edns0\n" },
    RewriteCase { "no servers yet: appended, a missing line end added",
                  "search lab.example", NameserverFamily::Any, { "10.8.0.1" },
                  "search lab.example\nnameserver 10.8.0.1\n" },
    RewriteCase { "empty file", "", NameserverFamily::Any, { "10.8.0.1" }, "nameserver 10.8.0.1\n" },
    RewriteCase { "one family only, in place",
                  "nameserver 192.0.2.53\nnameserver fd00::53\nnameserver 192.0.2.54\n", NameserverFamily::IPv4,
                  { "10.8.0.1" }, "nameserver 10.8.0.1\nnameserver fd00::53\n" },
    RewriteCase { "family absent: after the last name server",
                  "nameserver 192.0.2.53\noptions rotate\n", NameserverFamily::IPv6, { "fd00::1" },
                  "nameserver 192.0.2.53\nnameserver fd00::1\noptions rotate\n" },
    RewriteCase { "removing all of a family",
                  "nameserver 192.0.2.53\nnameserver fd00::53\n", NameserverFamily::IPv6, {},
                  "nameserver 192.0.2.53\n" },
    RewriteCase { "tabs and comments after the address; indented and commented lines are not servers",
                  "nameserver\t192.0.2.53 # home\n nameserver 192.0.2.99\n#nameserver 192.0.2.98\nnameservers 1.1.1.1\n",
                  NameserverFamily::Any, { "10.8.0.1" },
                  "nameserver 10.8.0.1\n nameserver 192.0.2.99\n#nameserver 192.0.2.98\nnameservers 1.1.1.1\n" },
    RewriteCase { "CR LF line ends kept",
                  "search a\r\nnameserver 192.0.2.53\r\n", NameserverFamily::Any, { "10.8.0.1" },
                  "search a\r\nnameserver 10.8.0.1\n" }));

TEST(Resolver, ReadsTheServersTheCLibraryUses)
{
    // Reading is looser than the strict checks further down: a short IPv4 form counts, its last
    // number filling the remaining bytes. IPv6 addresses come out in one form, lower case and
    // shortened, without the zone. Lines that are indented, commented out or without a valid
    // address add nothing.
    const auto servers = platform::parseResolverServers(
        "nameserver 192.0.2.53\n"
        "nameserver\tFD00:0000::0053%eth0 ; zone\n"
        "nameserver 10.8.1\n"        // the C library reads this as 10.8.0.1
        "nameserver not-an-address\n"
        " nameserver 192.0.2.99\n"
        "; nameserver 192.0.2.98\n"
        "nameserver");
    EXPECT_EQ(servers.ipv4, (std::vector<std::string> { "192.0.2.53", "10.8.0.1" }));
    EXPECT_EQ(servers.ipv6, (std::vector<std::string> { "fd00::53" }));
}

// The mark follows the servers the resolver would use, and nothing else in the file.
TEST(Resolver, MarkChangesWithTheServersOnly)
{
    // mkdtemp writes the chosen name over the six X, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/vaxo-resolver-mark-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    const char* before = std::getenv("VAXO_SYSTEM_ROOT");
    // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards the
    // pointer serves only to tell an unset variable from an empty one when the environment is put
    // back.
    const std::string saved = before ? before : "";
    setenv("VAXO_SYSTEM_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(root + "/etc");
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the next mark is taken.
    const auto write = [&](const char* text) { std::ofstream(root + "/etc/resolv.conf", std::ios::trunc) << text; };

    // Taken while the folder exists but resolv.conf does not.
    const std::string missing = platform::resolverServersMark();
    write("nameserver 10.8.0.1\n");
    const std::string first = platform::resolverServersMark();
    write("# a comment\nsearch example.org\nnameserver 10.8.0.1\noptions edns0\n");
    const std::string sameServers = platform::resolverServersMark();
    write("nameserver 10.8.0.9\n");
    const std::string other = platform::resolverServersMark();
    write("nameserver 10.8.0.1\nnameserver fd00::1\n");
    const std::string withIPv6 = platform::resolverServersMark();
    write("");
    const std::string none = platform::resolverServersMark();

    // EXPECT lets the test go on after a failure, so the environment and the folder are still
    // restored below.
    EXPECT_EQ(first, sameServers);
    EXPECT_NE(first, other);
    EXPECT_NE(first, withIPv6);
    EXPECT_EQ(missing, none); // no file reads as a file without servers, as the resolver takes it
    EXPECT_NE(none, first);

    if (before)
        setenv("VAXO_SYSTEM_ROOT", saved.c_str(), 1);
    else
        unsetenv("VAXO_SYSTEM_ROOT");
    std::filesystem::remove_all(root);
}

TEST(Resolver, StrictAddressForms)
{
    // Four decimal numbers from 0 to 255 are required, with nothing before or after. Leading zeros
    // are refused because the C library reads them as octal: 010 would be 8.
    for (const char* good : { "0.0.0.0", "10.8.0.1", "255.255.255.255" })
        EXPECT_TRUE(platform::isStrictIPv4(good)) << good;
    for (const char* bad : { "", "10.8.0", "10.8.0.01", "010.8.0.1", "256.1.1.1", "0x7f.0.0.1", "1.2.3.4 ", "1.2.3.4.5",
                             "1..2.3", "+1.2.3.4" })
        EXPECT_FALSE(platform::isStrictIPv4(bad)) << bad;
    // Upper case, full length and an IPv4 tail are all valid; a zone, a trailing space or a ninth
    // group is not.
    for (const char* good : { "::1", "fd00::53", "FD00:0000:0000:0000:0000:0000:0000:0053", "::ffff:192.0.2.1" })
        EXPECT_TRUE(platform::isStrictIPv6(good)) << good;
    for (const char* bad : { "", "fe80::1%eth0", "fd00::53 ", "g::1", "1:2:3:4:5:6:7:8:9", ":::", "10.8.0.1" })
        EXPECT_FALSE(platform::isStrictIPv6(bad)) << bad;
}

struct RequestCase {
    const char* text;
    bool accepted;
};

// Printing through std::string makes GoogleTest quote and escape the text, so a line break in a
// case shows as \n.
void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text)) << (c.accepted ? " accepted" : " refused");
}

class SetDnsArgument : public testing::TestWithParam<RequestCase> {};

TEST_P(SetDnsArgument, OnlyTheGuardsShapesPass)
{
    dnskeeper::SetDnsRequest request;
    std::string why;
    // The parser's reason is shown only when the outcome differs from the expected one.
    EXPECT_EQ(dnskeeper::parseSetDns(GetParam().text, request, why), GetParam().accepted) << GetParam().text << ": " << why;
}

// A macro and not a constant, so that the compiler joins it with the literals beside it. The
// record stops after NAME; the cases add their own IPV4 and IPV6 fields. Once C++ has read the
// escapes, two backslashes stand before HOST and one before root.
#define RECORD "ID={0A1B2C3D-4E5F-5A6B-8C7D-8E9FA0B1C2D3};NAME=\\\\HOST\\root\\cimv2:Win32_NetworkAdapter.DeviceID=\"3\""

// A save request has the servers before its marker and the adapter records after it; a reset
// request has the records before its marker. Save needs at least one server but may have no
// records, and reset may stand alone. The refused rows include a missing or doubled marker, a
// trailing comma or hash, a line break, an ID that is no full GUID, a space in NAME, and fields
// that are swapped or added.
INSTANTIATE_TEST_SUITE_P(DnsTool, SetDnsArgument, testing::Values(
    RequestCase { "10.8.0.1,10.8.0.2$save:" RECORD ";IPV4=192.0.2.53;IPV6=", true },
    RequestCase { "10.8.0.1,fd00:0000:0000:0000:0000:0000:0000:0001$save:", true },
    RequestCase { "10.8.0.1$save:" RECORD ";IPV4=;IPV6=fd00::53#" RECORD ";IPV4=192.0.2.53;IPV6=", true },
    RequestCase { RECORD ";IPV4=192.0.2.53;IPV6=$reset:", true },
    RequestCase { "$reset:", true },
    RequestCase { "$save:" RECORD ";IPV4=;IPV6=", false },
    RequestCase { "10.8.0.1", false },
    RequestCase { "10.8.0.01$save:", false },
    RequestCase { "10.8.0.1\nnameserver 6.6.6.6$save:", false },
    RequestCase { "10.8.0.1,$save:", false },
    RequestCase { "fe80::1%eth0$save:", false },
    RequestCase { "10.8.0.1$save:" RECORD ";IPV4=192.0.2.53\noptions debug;IPV6=", false },
    RequestCase { "10.8.0.1$save:ID={0A1B2C3D};NAME=x;IPV4=;IPV6=", false },
    RequestCase { "10.8.0.1$save:ID={0A1B2C3D-4E5F-5A6B-8C7D-8E9FA0B1C2D3};NAME=a b;IPV4=;IPV6=", false },
    RequestCase { "10.8.0.1$save:" RECORD ";IPV6=;IPV4=", false },
    RequestCase { "10.8.0.1$save:" RECORD ";IPV4=;IPV6=;EXTRA=1", false },
    RequestCase { "10.8.0.1$save:" RECORD ";IPV4=;IPV6=#", false },
    RequestCase { RECORD ";IPV4=1.2.3.4;IPV6=$reset:$reset:", false }));

TEST(DnsTool, SavedSettingsReadBackAsWritten)
{
    dnskeeper::SavedDns saved;
    saved.hasContent = true;
    // The explicit length keeps the zero byte, at which a plain conversion from the literal would
    // stop. Such bytes, 0xff and CR LF must all come through the saved text unchanged.
    saved.content = std::string("# odd bytes\r\n\0\xff nameserver 192.0.2.53\n", 36);
    std::string why;
    ASSERT_TRUE(dnskeeper::parseAdapterRecords(RECORD ";IPV4=192.0.2.53,192.0.2.54;IPV6=fd00::53#" RECORD ";IPV4=;IPV6=",
                                               saved.adapters, why)) << why;
    dnskeeper::SavedDns read;
    ASSERT_TRUE(dnskeeper::parseSavedDns(dnskeeper::formatSavedDns(saved), read, why)) << why;
    EXPECT_TRUE(read.hasContent);
    EXPECT_EQ(read.content, saved.content);
    // ASSERT ends the test on a wrong count, as the next lines index into the vector.
    ASSERT_EQ(read.adapters.size(), 2u);
    EXPECT_EQ(read.adapters[0].ipv4, (std::vector<std::string> { "192.0.2.53", "192.0.2.54" }));
    EXPECT_EQ(read.adapters[0].name, "\\\\HOST\\root\\cimv2:Win32_NetworkAdapter.DeviceID=\"3\"");
    // The servers come in record order, IPv4 before IPv6; the second record has empty lists and
    // adds nothing.
    EXPECT_EQ(dnskeeper::recordServers(read.adapters), (std::vector<std::string> { "192.0.2.53", "192.0.2.54", "fd00::53" }));
}

TEST(DnsTool, DamagedSavedSettingsAreRefused)
{
    dnskeeper::SavedDns read;
    std::string why;
    // The four refused texts have content that is not Base64, an ID that is no GUID, a foreign
    // character in a server list, and a section header without its closing bracket.
    EXPECT_FALSE(dnskeeper::parseSavedDns("[resolver]\ncontent=not base64!\n", read, why));
    EXPECT_FALSE(dnskeeper::parseSavedDns("[adapter1]\nID={x}\nNAME=\nIPV4=\nIPV6=\n", read, why));
    EXPECT_FALSE(dnskeeper::parseSavedDns("[adapter1]\nID={0A1B2C3D-4E5F-5A6B-8C7D-8E9FA0B1C2D3}\nIPV4=1.2.3.4;x\n", read, why));
    EXPECT_FALSE(dnskeeper::parseSavedDns("[resolver\n", read, why));
    // Comments, blank lines and unknown sections are not damage. The same object was used for the
    // refused texts, so this also checks that they left no content flag behind.
    EXPECT_TRUE(dnskeeper::parseSavedDns("; nothing\n\n[other]\nkey=value\n", read, why)) << why;
    EXPECT_FALSE(read.hasContent);
}

TEST(DnsTool, Base64)
{
    // Lengths 0 to 3 cover each padding: one byte needs two equals signs, two bytes need one,
    // three need none.
    for (const std::string& bytes : { std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                     std::string("\0\xff\x10", 3) }) {
        std::string back;
        ASSERT_TRUE(dnskeeper::fromBase64(dnskeeper::toBase64(bytes), back));
        EXPECT_EQ(back, bytes);
    }
    // A fixed result ties the alphabet to the standard; a round trip alone would also pass with a
    // different one.
    EXPECT_EQ(dnskeeper::toBase64("ab"), "YWI=");
    std::string ignored;
    // Padding may stand only at the end, and it may not be left out: YWI has three characters
    // where a full group has four.
    EXPECT_FALSE(dnskeeper::fromBase64("YW=I", ignored));
    EXPECT_FALSE(dnskeeper::fromBase64("YWI", ignored));
}

} // namespace
