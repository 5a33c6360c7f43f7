/*
 * Tests the path from the service's JSON server list to the records the client works with, and the
 * questions asked of those records. Small helpers build a valid list, which a test then damages in
 * one place before handing it to parseDataCenterList. The checks separate faults that refuse the
 * whole list from faults that cost only one server or one data centre. Later tests cover the
 * choice of a server, the comparison of lists and servers, and lookups by country, city, name or
 * address.
 */
#include "app/datacenter.h"

#include "log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace Vaxon;

namespace {

const char kKeyA[] = "VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo=";

// A complete, valid entry, so that a test can break one field and know that nothing else is at
// fault. The name also sets the ptr: "SE-2" gives "se-2.example".
QJsonObject server(const QString& ip, const QString& name, int load)
{
    return { { "ip", ip },         { "ptr", name.toLower() + ".example" }, { "name", name }, { "online", true },
             { "load", load },     { "public_key", kKeyA },                { "wireguard_ports", QJsonArray{ 51820 } } };
}

// City, country name and pool are derived from the arguments, which lets tests predict them:
// "stockholm" and "SE" give "STOCKHOLM", "SE-land" and "stockholm.pool.example".
QJsonObject dataCenter(const QString& slug, const QString& country, const QString& ping, const QJsonArray& servers)
{
    return { { "slug", slug },
             { "city", slug.toUpper() },
             { "country", country },
             { "country_name", country + QStringLiteral("-land") },
             { "pools", QJsonArray{ slug + QStringLiteral(".pool.example") } },
             { "ping_address", ping },
             { "servers", servers } };
}

// toJson writes its indented form, with a space after each colon. The test that swaps true for
// "true" by text replacement relies on exactly that spacing.
QByteArray list(const QJsonArray& dataCenters, bool success = true)
{
    return QJsonDocument(QJsonObject{ { "success", success }, { "datacenters", dataCenters } }).toJson();
}

QByteArray sampleList()
{
    return list({ dataCenter("stockholm", "SE", "192.0.2.11",
                             { server("198.18.0.1", "SE-1", 40), server("198.18.0.3", "SE-2", 20) }),
                  dataCenter("vienna", "AT", "192.0.2.12", { server("198.18.0.5", "AT-1", 70) }) });
}

} // namespace

TEST(ServerList, ParseFillsTheRecordsInListOrder)
{
    DataCenterList parsed;
    ASSERT_TRUE(parseDataCenterList(sampleList(), parsed));
    // The size is asserted, not merely expected, because the element accesses below need both
    // entries to exist.
    ASSERT_EQ(parsed.size(), 2);
    const DataCenter& first = parsed.at(0);
    EXPECT_EQ(first.slug(), "stockholm");
    EXPECT_EQ(first.city(), "STOCKHOLM");
    // The list says "SE"; the record holds the code in lower case, and lookups by country use that
    // form.
    EXPECT_EQ(first.countryCode(), "se");
    EXPECT_EQ(first.countryName(), "SE-land");
    EXPECT_EQ(first.pingAddress(), "192.0.2.11");
    EXPECT_EQ(first.pools(), QStringList{ "stockholm.pool.example" });
    ASSERT_EQ(first.servers().size(), 2);
    const Server s = first.servers().at(1);
    EXPECT_EQ(s.ip(), "198.18.0.3");
    EXPECT_EQ(s.ptr(), "se-2.example");
    EXPECT_EQ(s.name(), "SE-2");
    EXPECT_TRUE(s.online());
    EXPECT_EQ(s.load(), 20);
    EXPECT_EQ(s.publicKey(), kKeyA);
    // The entry does carry "wireguard_ports", but those do not end up in ports().
    EXPECT_TRUE(s.ports().isEmpty());
    EXPECT_FALSE(s.testServer());
    EXPECT_EQ(parsed.at(1).countryCode(), "at");
}

// Each case first fills `held` from a good list, then parses a bad body into the same variable.
// The two data centres must still be there afterwards, so a failed refresh does not cost the
// client the list it has.
TEST(ServerList, AListThatCannotBeUsedLeavesTheHeldOneAndSaysWhy)
{
    const QByteArray good = sampleList();
    // The content is usable, but "datacenters" is an object keyed "0" instead of an array, which
    // must be refused rather than read as a list.
    const QByteArray asObject = QJsonDocument(QJsonObject { { "success", true },
                                                            { "datacenters", QJsonObject { { "0", dataCenter(
                                                                  "vienna", "AT", "192.0.2.12",
                                                                  { server("198.18.0.5", "AT-1", 70) }) } } } })
                                        .toJson();
    struct Case {
        QByteArray body;
        const char* reason;
    };
    // The reasons follow the order of the checks: empty body, JSON syntax, "success", the type of
    // "datacenters", then usable content. "[1, 2]" is valid JSON and so fails only at "success".
    // The string "true" does not pass for the boolean, and a byte-order mark before a good list
    // already makes it unreadable.
    const Case cases[] = {
        { QByteArray(), "the body is empty" },
        { QByteArray("<html>maintenance</html>"), "the body is not JSON" },
        { QByteArray("[1, 2]"), "\"success\" is not true" },
        { list({}, false), "\"success\" is not true" },
        { QByteArray(good).replace("\"success\": true", "\"success\": \"true\""), "\"success\" is not true" },
        { QByteArray("{\"datacenters\": []}"), "\"success\" is not true" },
        { good.left(good.size() / 2), "the body is not JSON" },
        { QByteArray("\xef\xbb\xbf") + good, "the body is not JSON" },
        { asObject, "\"datacenters\" is not a list" },
        { QByteArray("{\"success\": true}"), "\"datacenters\" is not a list" },
        { list({}), "no data centre has a usable server" },
        { list({ dataCenter("empty", "SE", "192.0.2.1", {}),
                 dataCenter("broken", "SE", "192.0.2.2", { server("1.2.3", "X", 1) }) }),
          "no data centre has a usable server" },
    };
    for (const Case& c : cases) {
        DataCenterList held;
        ASSERT_TRUE(parseDataCenterList(good, held));
        QString reason;
        // Only the first 80 bytes of the body go into the message, which keeps a failure on a full
        // list readable.
        EXPECT_FALSE(parseDataCenterList(c.body, held, &reason)) << c.body.left(80).toStdString();
        EXPECT_EQ(reason, QLatin1String(c.reason)) << c.body.left(80).toStdString();
        EXPECT_EQ(held.size(), 2) << c.body.left(80).toStdString();
    }
}

// One centre has no servers at all and one has only a server with a three-part address. Both go,
// yet parsing succeeds because a third centre is usable.
TEST(ServerList, DataCentresWithoutUsableServersAreDropped)
{
    DataCenterList parsed;
    ASSERT_TRUE(parseDataCenterList(list({ dataCenter("empty", "SE", "192.0.2.1", {}),
                                           dataCenter("broken", "SE", "192.0.2.2", { server("1.2.3", "X", 1) }),
                                           dataCenter("good", "NO", "192.0.2.3", { server("198.18.0.1", "N", 1) }) }),
                                    parsed));
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed.first().slug(), "good");
}

TEST(ServerList, EntriesWithBrokenFieldsAreSkippedAndLogged)
{
    using Change = std::function<void(QJsonObject&)>;
    struct Case {
        const char* what;
        bool serverField; // the change is made to the server, else to its data centre
        // A null change means that the server entry is replaced as a whole by something that is
        // not an object.
        Change change;
    };
    // In the server cases a wrong type, a value out of range or a missing address costs that
    // server. In the data centre cases the whole location goes, even though it still holds good
    // servers.
    const Case cases[] = {
        { "ip not a dotted address", true, [](QJsonObject& o) { o["ip"] = "198.18.0"; } },
        { "ip with a line break", true, [](QJsonObject& o) { o["ip"] = "198.18.0.1\nremote 6.6.6.6"; } },
        { "ip a number", true, [](QJsonObject& o) { o["ip"] = 3323068417.0; } },
        { "ip missing", true, [](QJsonObject& o) { o.remove("ip"); } },
        { "load a string", true, [](QJsonObject& o) { o["load"] = "10"; } },
        { "load negative", true, [](QJsonObject& o) { o["load"] = -1; } },
        { "load a fraction", true, [](QJsonObject& o) { o["load"] = 1.5; } },
        { "online a string", true, [](QJsonObject& o) { o["online"] = "yes"; } },
        { "name an object", true, [](QJsonObject& o) { o["name"] = QJsonObject(); } },
        { "key not a key", true, [](QJsonObject& o) { o["public_key"] = "abc\n[Peer]"; } },
        { "server not an object", true, nullptr },
        { "country of three letters", false, [](QJsonObject& o) { o["country"] = "SWE"; } },
        // An empty stored location means the automatic choice: such a location would connect
        // to any country.
        { "country empty", false, [](QJsonObject& o) { o["country"] = ""; } },
        { "country missing", false, [](QJsonObject& o) { o.remove("country"); } },
        { "country null", false, [](QJsonObject& o) { o["country"] = QJsonValue::Null; } },
        { "country a path", false, [](QJsonObject& o) { o["country"] = "../x"; } },
        { "ping address not an address", false, [](QJsonObject& o) { o["ping_address"] = "ping.example"; } },
        { "pools not a list", false, [](QJsonObject& o) { o["pools"] = "pool.example"; } },
        { "pools holding a number", false, [](QJsonObject& o) { o["pools"] = QJsonArray{ 1 }; } },
        { "servers not a list", false, [](QJsonObject& o) { o["servers"] = QJsonObject(); } },
        { "slug a number", false, [](QJsonObject& o) { o["slug"] = 7; } },
    };
    for (const Case& c : cases) {
        QJsonObject brokenServer = server("198.18.0.9", "BROKEN", 1);
        QJsonObject broken = dataCenter("broken", "DE", "192.0.2.9", {});
        QJsonArray servers;
        // The change has to come before the append, because the array stores a copy of the object.
        if (c.serverField && c.change)
            c.change(brokenServer);
        servers.append(c.serverField && !c.change ? QJsonValue(42) : QJsonValue(brokenServer));
        // A sound neighbour in the same data centre shows whether the fault stays with the broken
        // server or takes the whole location along.
        servers.append(server("198.18.0.10", "KEPT", 5));
        broken["servers"] = servers;
        // Done after "servers" is filled in: the case that replaces "servers" with an object would
        // otherwise be overwritten.
        if (!c.serverField)
            c.change(broken);
        // A fresh capture for each case, started before the parse, so a line logged for an earlier
        // case cannot satisfy this one.
        LogCapture log;
        DataCenterList parsed;
        ASSERT_TRUE(parseDataCenterList(list({ broken, dataCenter("good", "NO", "192.0.2.3",
                                                                  { server("198.18.0.1", "N", 1) }) }),
                                        parsed))
                << c.what;
        EXPECT_EQ(parsed.last().slug(), "good") << c.what;
        // A broken server leaves two data centres, the first holding just "KEPT". A broken data
        // centre leaves only "good".
        if (c.serverField) {
            ASSERT_EQ(parsed.size(), 2) << c.what;
            ASSERT_EQ(parsed.first().servers().size(), 1) << c.what;
            EXPECT_EQ(parsed.first().servers().first().name(), "KEPT") << c.what;
        } else {
            EXPECT_EQ(parsed.size(), 1) << c.what;
        }
        bool logged = false;
        for (const QString& line : log.messages())
            logged = logged || line.startsWith(QLatin1String("NetworkApi: Server list:"));
        EXPECT_TRUE(logged) << c.what;
    }
}

// Missing is not the same as malformed: an absent name, key or "online" takes a default, while the
// same field with a wrong type drops the server in the test above. Only the address and the
// country are given here.
TEST(ServerList, MissingKeysReadAsEmptyButAMissingLoadIsUnknown)
{
    DataCenterList parsed;
    // The country is the one key a location cannot do without (see the broken fields).
    ASSERT_TRUE(parseDataCenterList(list({ QJsonObject{ { "country", "SE" },
                                                        { "servers", QJsonArray{ QJsonObject{ { "ip", "198.18.0.1" } } } } } }),
                                    parsed));
    ASSERT_EQ(parsed.size(), 1);
    const Server s = parsed.first().servers().first();
    EXPECT_EQ(s.name(), "");
    EXPECT_EQ(s.ptr(), "");
    EXPECT_EQ(s.publicKey(), "");
    // A server whose state is not reported counts as offline, not online.
    EXPECT_FALSE(s.online());
    // Unknown, so it ranks behind every server that reported a load.
    EXPECT_EQ(s.load(), Server::kUnknownLoad);
    EXPECT_EQ(parsed.first().countryName(), "");
    EXPECT_EQ(parsed.first().slug(), "");
    EXPECT_EQ(parsed.first().pingAddress(), "");
}

TEST(ServerList, NamesComeWithoutWhatWouldActInsteadOfBeingDrawn)
{
    // The name holds a direction mark, a bell and an escape character, all invisible in a
    // comparison by eye. The hex escape \x1b ends at the dash, which is no hex digit.
    QJsonObject named = server("198.18.0.1", QStringLiteral("\u061cSE\a-LAB\x1b-001"), 10);
    named["ptr"] = QStringLiteral("se\u2028lab.example");
    QJsonObject dc = dataCenter("stockholm", "SE", "192.0.2.11", { named });
    dc["city"] = QStringLiteral("\u200fStock\u2029holm");
    // 3000 combining marks after "Swe" must shrink to the four expected below, so one name cannot
    // pile up marks without end.
    dc["country_name"] = QStringLiteral("Swe") + QString(3000, QChar(0x0301)) + QStringLiteral("den\u202e");
    dc["pools"] = QJsonArray{ QStringLiteral("pool\u200b.example") };
    DataCenterList parsed;
    ASSERT_TRUE(parseDataCenterList(list({ dc }), parsed));
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed.first().city(), "Stockholm");
    EXPECT_EQ(parsed.first().countryName(), QStringLiteral("Swe") + QString(4, QChar(0x0301)) + QStringLiteral("den"));
    EXPECT_EQ(parsed.first().pools(), QStringList{ "pool.example" });
    EXPECT_EQ(parsed.first().servers().first().name(), "SE-LAB-001");
    EXPECT_EQ(parsed.first().servers().first().ptr(), "selab.example");
}

// The service's lists may hold names cut inside a pair of UTF-16 escapes: the half is dropped as
// a character that cannot be drawn, and the list is used.
TEST(ServerList, HalfOfAPairAloneIsDroppedAndTheListUsed)
{
    struct Case {
        const char* what;
        const char* escaped; // the name as the list's JSON writes it
        QString shown;
    };
    const Case cases[] = {
        { "cut after the first half", R"(SE-LAB-001\ud83d)", QStringLiteral("SE-LAB-001") },
        { "second half first", R"(\uDE00SE-LAB-001)", QStringLiteral("SE-LAB-001") },
        { "first half before a letter", R"(SE\ud83d\u0041)", QStringLiteral("SEA") },
        { "first half before a whole pair", R"(SE\ud83d\ud83d\ude00)",
          QStringLiteral("SE") + QString::fromUcs4(U"\U0001F600") },
        { "escaped backslash and quote before it", R"(\"SE\\ud800\ud800)", QStringLiteral("\"SE\\ud800") },
    };
    for (const Case& c : cases) {
        QByteArray body = list({ dataCenter("stockholm", "SE", "192.0.2.11",
                                            { server("198.18.0.1", "PLACEHOLDER", 40),
                                              server("198.18.0.3", "SE-2", 20) }),
                                 dataCenter("vienna", "AT", "192.0.2.12", { server("198.18.0.5", "AT-1", 70) }) });
        // The escapes are put into the finished bytes, since building them through QJsonObject
        // would not keep their spelling. Only the name matches: the ptr holds the word in lower
        // case, and the replacement is case-sensitive.
        body.replace("PLACEHOLDER", c.escaped);
        DataCenterList parsed;
        QString reason;
        ASSERT_TRUE(parseDataCenterList(body, parsed, &reason)) << c.what << ": " << reason.toStdString();
        ASSERT_EQ(parsed.size(), 2) << c.what;
        ASSERT_EQ(parsed.first().servers().size(), 2) << c.what;
        EXPECT_EQ(parsed.first().servers().first().name(), c.shown) << c.what;
        // The other entries must come through unchanged, which shows that the repair does not
        // shift or swallow text behind the broken name.
        EXPECT_EQ(parsed.first().servers().last().name(), "SE-2") << c.what;
        EXPECT_EQ(parsed.last().servers().first().name(), "AT-1") << c.what;
    }
}

TEST(ServerList, BestServerHasTheLowestLoadWithTiesChosenAtRandom)
{
    DataCenter dc;
    // With no servers to choose from, the pick is a blank server, so callers have to check
    // hasAddress() before they use it.
    EXPECT_EQ(dc.pickBestServer().load(), Server::kUnknownLoad);
    EXPECT_FALSE(dc.pickBestServer().hasAddress());
    // B and C tie at load 10 and A, at 30, must never be picked.
    const std::pair<const char*, int> servers[] = { { "A", 30 }, { "B", 10 }, { "C", 10 } };
    for (const auto& [name, load] : servers) {
        Server s;
        s.setName(QLatin1String(name));
        s.setIp(QStringLiteral("198.18.0.1"));
        s.setLoad(load);
        dc.appendServer(s);
    }
    int b = 0;
    int c = 0;
    for (int i = 0; i < 400; ++i) {
        const QString picked = dc.pickBestServer().name();
        b += picked == "B";
        c += picked == "C";
    }
    // Every draw went to B or C, which also proves that A got none.
    EXPECT_EQ(b + c, 400);
    // Each about half of the time: both well inside 400 draws of a fair coin.
    EXPECT_GT(b, 120);
    EXPECT_GT(c, 120);

    // A lone server is picked even though it is offline and has no load set: neither fact removes
    // a server from the choice when there is no other.
    DataCenter single;
    Server only;
    only.setName("ONLY");
    only.setOnline(false);
    single.appendServer(only);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(single.pickBestServer().name(), "ONLY");
}

// The result is true when the lists are equal and false when they differ. On a difference,
// `changed` tells the kind: it holds the servers whose load moved, or stays empty when servers or
// data centres were added or removed.
TEST(ServerList, ComparingListsTellsLoadChangesFromStructureChanges)
{
    DataCenterList current;
    ASSERT_TRUE(parseDataCenterList(sampleList(), current));
    DataCenterList same = current;
    QList<Server> changed;
    EXPECT_TRUE(DataCenter::serverListChanged(current, same, changed));
    EXPECT_TRUE(changed.isEmpty());

    DataCenterList loadOnly = current;
    // servers() is copied, edited and set back, so `current` keeps its old load of 20 against the
    // new 77.
    QList<Server> servers = loadOnly[0].servers();
    servers[1].setLoad(77);
    loadOnly[0].setServers(servers);
    EXPECT_FALSE(DataCenter::serverListChanged(current, loadOnly, changed));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first(), servers[1]);

    DataCenterList shorter = current.mid(0, 1);
    EXPECT_FALSE(DataCenter::serverListChanged(current, shorter, changed));
    // `changed` still held one server from the call before, so this also shows that each call
    // empties it first.
    EXPECT_TRUE(changed.isEmpty());

    DataCenterList moreServers = current;
    // The data centre count stays at two; the extra server in the second one alone has to count as
    // a change of structure.
    moreServers[1].appendServer(servers[0]);
    LogCapture log;
    EXPECT_FALSE(DataCenter::serverListChanged(current, moreServers, changed));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(log.contains("DataCenter: Server list changed"));
}

// Full equality sees every difference made here, while sameIdentity ignores load, ports and public
// key. Test ports do belong to the identity.
TEST(ServerList, ServersCompareInFullOrByIdentity)
{
    Server a;
    a.setIp("198.18.0.1");
    a.setName("A");
    a.setLoad(10);
    a.setPublicKey(kKeyA);
    Server b = a;
    b.setLoad(20);
    b.setPorts({ 1194 });
    b.setPublicKey(QString());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.sameIdentity(b));
    b.setTestPorts({ 443 });
    EXPECT_FALSE(a.sameIdentity(b));

    // clear() resets address, name, load and the test mark, but the public key and the ports
    // survive. Code that reuses a cleared server must set those two itself.
    Server cleared = a;
    cleared.setPorts({ 443 });
    cleared.setTestServer(true);
    cleared.clear();
    EXPECT_FALSE(cleared.hasAddress());
    EXPECT_EQ(cleared.name(), "");
    EXPECT_EQ(cleared.load(), Server::kUnknownLoad);
    EXPECT_FALSE(cleared.testServer());
    EXPECT_EQ(cleared.publicKey(), kKeyA);
    EXPECT_EQ(cleared.ports(), QList<int>{ 443 });
}

// Three of the four locations are in SE, and the last one, "devsto1", is a test location, so the
// counts below show which queries leave some out. An empty slug means no restriction.
TEST(ServerList, QueriesOverTheList)
{
    DataCenterList all;
    ASSERT_TRUE(parseDataCenterList(
            list({ dataCenter("stockholm", "SE", "192.0.2.11", { server("198.18.0.1", "SE-1", 40) }),
                   dataCenter("malmo", "SE", "192.0.2.13", { server("198.18.0.2", "SE-3", 40) }),
                   dataCenter("vienna", "AT", "192.0.2.12", { server("198.18.0.5", "AT-1", 70) }),
                   dataCenter("devsto1", "SE", "192.0.2.20", { server("198.18.0.7", "DEV-1", 50) }) }),
            all));
    // The list starts with Sweden and names it three times; the answer is ordered and holds each
    // country once.
    EXPECT_EQ(countryCodes(all, QString()), (QStringList{ "at", "se" }));
    EXPECT_EQ(countryCodes(all, "vienna"), QStringList{ "at" });
    EXPECT_EQ(countryNames(all, QString()), (QStringList{ "AT-land", "SE-land" }));
    EXPECT_EQ(citiesInCountry(all, "se", QString()), (QStringList{ "DEVSTO1", "MALMO", "STOCKHOLM" }));
    // Two, although three locations have this country and citiesInCountry above names all three
    // cities.
    EXPECT_EQ(dataCentersInCountry(all, "se", QString()).size(), 2);
    EXPECT_EQ(dataCentersInCountry(all, "se", "malmo").size(), 1);
    EXPECT_EQ(dataCentersOutsideSweden(all).size(), 1);
    EXPECT_EQ(visibleDataCenters(all).size(), 3);
    EXPECT_EQ(serverByName(all, "AT-1").ip(), "198.18.0.5");
    EXPECT_FALSE(serverByName(all, "nothing").hasAddress());
    EXPECT_EQ(serversOf(all, "se", "MALMO").first().name(), "SE-3");
    // City and country must both fit: Vienna exists in the list, but not under "se".
    EXPECT_TRUE(serversOf(all, "se", "VIENNA").isEmpty());
    // Unlike the country and city queries, this one keeps the list's own order, and it includes
    // the test location.
    EXPECT_EQ(pingAddresses(all), (QStringList{ "192.0.2.11", "192.0.2.13", "192.0.2.12", "192.0.2.20" }));
    EXPECT_EQ(countryCodeOfServer(all, "198.18.0.5"), "at");
    EXPECT_EQ(countryNameOfServer(all, "198.18.0.5"), "AT-land");
    EXPECT_EQ(countryCodeOfServer(all, "203.0.113.1"), "");
    // These lookups take no list, yet know the made-up name "AT-land", so they answer from what
    // parsing has stored. The code may be in either case, and an unknown one gives an empty name.
    EXPECT_EQ(countryName("AT"), "AT-land");
    EXPECT_EQ(countryName("at"), "AT-land");
    EXPECT_EQ(countryName("zz"), "");
    EXPECT_EQ(countryCode("AT-land"), "at");
    EXPECT_EQ(flagSource("NO"), "qrc:/resources/flags/no.png");
    EXPECT_TRUE(all.last().isTest());
    EXPECT_TRUE(all.first().matchesSlug(QString()));
    EXPECT_FALSE(all.first().matchesSlug("vienna"));
}
