/*
 * Checks how DataCenterListModel turns a list of data centres into rows, and how pings, loads and
 * account changes alter them. A model built with 0 lists locations by country, one built with 1
 * lists servers under a root row for their city. setDataCenters takes the list, the administrator
 * flag and the slug of the account's Public IPv4 location; changeConnectionType(1) then narrows
 * the rows to that slug. Most tests feed the same small list from lab() and compare whole columns,
 * so they depend on its order and contents.
 */
#include "app/datacenterlistmodel.h"

#include "log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Vaxon;

namespace {

// The facts of one server, kept as literals so that a list of them fits on one line. The strings
// are converted with fromLatin1, so they should stay within Latin-1.
struct ServerFacts {
    const char* name;
    const char* ip;
    int load;
    bool online;
};

// Builds one data centre with its servers in the order given. The ping argument is the address by
// which ping results are later matched to this data centre.
DataCenter dataCenter(const QString& slug, const QString& code, const QString& country, const QString& city,
                      const QString& ping, const QList<ServerFacts>& servers)
{
    DataCenter dc;
    dc.setSlug(slug);
    dc.setCountry(code, country);
    dc.setCity(city);
    dc.setPingAddress(ping);
    for (const ServerFacts& facts : servers) {
        Server server;
        server.setName(QString::fromLatin1(facts.name));
        server.setIp(QString::fromLatin1(facts.ip));
        server.setLoad(facts.load);
        server.setOnline(facts.online);
        dc.appendServer(server);
    }
    return dc;
}

// Sweden and Norway (two Stockholm data centres), and a test location.
DataCenterList lab()
{
    // Other tests index into this list: entry 0 has two servers and entry 3 is the test location.
    // Stockholm stands before Oslo here although the rows come out with Norway first, so the tests
    // also notice if the sorting is lost.
    return {
        dataCenter("stockholm", "SE", "Sweden", "Stockholm", "192.0.2.11",
                   { { "se-sto-001", "198.18.0.1", 40, true }, { "se-sto-002", "198.18.0.3", 0, true } }),
        dataCenter("oslo", "NO", "Norway", "Oslo", "192.0.2.12", { { "no-osl-001", "198.18.1.1", 12, false } }),
        dataCenter("stockholm2", "SE", "Sweden", "Stockholm", "192.0.2.13", { { "se-sto-003", "198.18.0.5", 7, true } }),
        dataCenter("DEVsto", "SE", "Sweden", "Devtown", "192.0.2.99", { { "DEV-test", "198.18.9.9", 1, false } }),
    };
}

// Reads one role from top to bottom as text, so a comparison covers the number and order of rows
// too. Booleans become "true" or "false", and a value that is not valid becomes an empty string.
QStringList column(const DataCenterListModel& model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row), role).toString();
    return values;
}

QStringList texts(const DataCenterListModel& model)
{
    return column(model, DataCenterListModel::TextDescriptionRole);
}

} // namespace

TEST(DataCenterListModel, StartsWithOnePlaceholderRow)
{
    DataCenterListModel model(0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(texts(model), QStringList{ "Updating..." });
    // The placeholder counts as an online root row, although there is no data centre behind it
    // yet.
    EXPECT_TRUE(model.data(model.index(0), DataCenterListModel::DataCenterRootItemRole).toBool());
    EXPECT_TRUE(model.data(model.index(0), DataCenterListModel::OnlineRole).toBool());
    EXPECT_FALSE(model.modelEnabled());
}

TEST(DataCenterListModel, LocationRowsAreAutomaticEachCountryAndManual)
{
    DataCenterListModel model(0);
    QSignalSpy initialized(&model, &DataCenterListModel::modelInitialized);
    QSignalSpy enabled(&model, &DataCenterListModel::modelEnabledChanged);
    model.setDataCenters(lab(), false, QString());
    // Sweden gets one row for its two Stockholm data centres. The countries are sorted between the
    // fixed first and last rows.
    EXPECT_EQ(texts(model), (QStringList{ "Choose the best server automatically", "Choose the best server in Norway",
                                          "Choose the best server in Sweden", "Choose server manually" }));
    // The codes are lower-cased from "NO" and "SE", and the flag path is built from them. The
    // automatic and manual rows have pseudo codes and therefore no flag.
    EXPECT_EQ(column(model, DataCenterListModel::CountryCodeRole), (QStringList{ "auto", "no", "se", "manual" }));
    EXPECT_EQ(column(model, DataCenterListModel::CountryFlagSourceRole),
              (QStringList{ "", "qrc:/resources/flags/no.png", "qrc:/resources/flags/se.png", "" }));
    EXPECT_EQ(column(model, DataCenterListModel::IdRole), (QStringList{ "0", "1", "2", "3" }));
    EXPECT_EQ(initialized.count(), 1);
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_TRUE(model.modelEnabled());
}

TEST(DataCenterListModel, ServerRowsFollowTheirDataCentreRows)
{
    DataCenterListModel model(1);
    model.setDataCenters(lab(), false, QString());
    // Both Stockholm data centres share one root row, and their servers follow in list order: 40
    // and 0 from the first, 7 from the second. A label takes the server name up to its first
    // hyphen, so "se-sto-001" shows as "se"; an offline server shows no load.
    EXPECT_EQ(texts(model), (QStringList{ "Oslo, Norway", "no - OFFLINE", "Stockholm, Sweden", "se - 40% load",
                                          "se - 0% load", "se - 7% load" }));
    EXPECT_EQ(column(model, DataCenterListModel::DataCenterRootItemRole),
              (QStringList{ "true", "false", "true", "false", "false", "false" }));
    EXPECT_EQ(model.featuredText(1), "no-osl-001");
    // Row 3 is the first Stockholm server. Row 2 is the root above it, so it yields a server with
    // an empty address.
    EXPECT_EQ(model.server(3).ip(), "198.18.0.1");
    EXPECT_EQ(model.server(2).ip(), "");
}

TEST(DataCenterListModel, CountriesOfOneNameAreToldApartByCode)
{
    const DataCenterList list {
        dataCenter("kinshasa", "CD", "Twinland", "Kinshasa", "192.0.2.21", { { "cd-kin-001", "198.18.2.1", 5, true } }),
        dataCenter("brazzaville", "CG", "Twinland", "Brazzaville", "192.0.2.22",
                   { { "cg-bra-001", "198.18.2.2", 6, true } }),
    };
    DataCenterListModel locations(0);
    locations.setDataCenters(list, false, QString());
    // Grouping by the country's name would merge these two into a single row. The code keeps them
    // apart even though their texts are equal.
    EXPECT_EQ(column(locations, DataCenterListModel::CountryCodeRole), (QStringList { "auto", "cd", "cg", "manual" }));
    EXPECT_EQ(locations.featuredText(1), "Choose the best server in Twinland");
    EXPECT_EQ(locations.featuredText(2), "Choose the best server in Twinland");
    DataCenterListModel servers(1);
    servers.setDataCenters(list, false, QString());
    EXPECT_EQ(texts(servers), (QStringList { "Kinshasa, Twinland", "cd - 5% load", "Brazzaville, Twinland",
                                             "cg - 6% load" }));
}

TEST(DataCenterListModel, NamesAreTakenAsTheyAreIntoTheRowTexts)
{
    // A placeholder in a name is text, not a place for the next value.
    const DataCenterList list { dataCenter("pct", "PT", "%2land", "%1 City", "192.0.2.31",
                                           { { "x%1y-01", "198.18.3.1", 12, true }, { "%2-02", "198.18.3.2", 3, false } }) };
    DataCenterListModel servers(1);
    servers.setDataCenters(list, false, QString());
    // Filling the text with one arg() call after another would break this: "%1, %2" becomes "%1
    // City, %2" after the city, and the country would then replace the %1 that came from the name,
    // giving "%2land City, %2".
    EXPECT_EQ(texts(servers), (QStringList { "%1 City, %2land", "x%1y - 12% load", "%2 - OFFLINE" }));
    DataCenterListModel locations(0);
    locations.setDataCenters(list, false, QString());
    EXPECT_EQ(locations.featuredText(1), "Choose the best server in %2land");
}

TEST(DataCenterListModel, TestLocationsOnlyForAdministratorsWhoMaySelectAnyRow)
{
    DataCenterListModel user(1);
    user.setDataCenters(lab(), false, QString());
    EXPECT_FALSE(texts(user).join('|').contains("Devtown"));
    EXPECT_FALSE(user.data(user.index(1), DataCenterListModel::ItemCanBeSelectedRole).toBool()); // offline

    DataCenterListModel admin(1);
    admin.setDataCenters(lab(), true, QString());
    EXPECT_TRUE(texts(admin).contains("Devtown, Sweden"));
    for (int row = 0; row < admin.rowCount(); ++row)
        EXPECT_TRUE(admin.data(admin.index(row), DataCenterListModel::ItemCanBeSelectedRole).toBool()) << row;

    // "dev" in any case marks a test location.
    DataCenterList lower = lab();
    lower[3].setSlug("devSto");
    DataCenterListModel other(0);
    other.setDataCenters(lower, false, QString());
    other.setDataCenters(lower, false, QString());
    DataCenterListModel servers(1);
    servers.setDataCenters(lower, false, QString());
    EXPECT_FALSE(texts(servers).join('|').contains("Devtown"));
}

TEST(DataCenterListModel, PublicIpv4ConnectionWithAnUnknownSlugLeavesOnlyManual)
{
    DataCenterListModel model(0);
    model.setDataCenters(lab(), false, QStringLiteral("nowhere"));
    model.changeConnectionType(1);
    // No data centre has this slug, so no country row is left. The automatic row is missing for
    // the known slug below as well, so its absence comes from the connection type and not from the
    // failed match.
    EXPECT_EQ(texts(model), QStringList{ "Choose server manually" });

    DataCenterListModel known(0);
    known.setDataCenters(lab(), false, QStringLiteral("oslo"));
    known.changeConnectionType(1);
    EXPECT_EQ(texts(known), (QStringList{ "Choose the best server in Norway", "Choose server manually" }));
}

TEST(DataCenterListModel, PingsLabelTheDataCentreRows)
{
    DataCenterListModel model(1);
    model.setDataCenters(lab(), false, QString());
    // Both spies are created after the list is loaded, so they count what the pings cause and not
    // the first fill.
    QSignalSpy updated(&model, &DataCenterListModel::pingUpdated);
    QSignalSpy changed(&model, &DataCenterListModel::dataChanged);
    LogCapture log;
    // The second Stockholm data centre answers; the first has no result.
    model.onPingFinished({ "192.0.2.13:7", "192.0.2.12:30", "192.0.2.11" });
    EXPECT_EQ(texts(model).at(0), "Oslo, Norway (30 ms)");
    // The shared Stockholm row takes the 7 ms of the data centre that answered. The entry without
    // a colon carries no time and is skipped without spoiling the others.
    EXPECT_EQ(texts(model).at(2), "Stockholm, Sweden (7 ms)");
    EXPECT_EQ(model.ping("192.0.2.13"), 7);
    EXPECT_EQ(model.ping("192.0.2.11"), -1);
    EXPECT_EQ(updated.count(), 1);
    // One change for each of the two root rows; the server rows keep their texts.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(log.contains("DataCenterListModel: Best datacenter in Stockholm, ip: 192.0.2.13")) << log.messages().join('\n').toStdString();
    EXPECT_EQ(model.firstPingAddress(), "192.0.2.13");
}

TEST(DataCenterListModel, UnusablePingResultsLeaveTheLabelsBare)
{
    // In turn: no results, an address without a time, a time that is not a number, and a negative
    // time. None leaves a usable ping, so the model must report that it has none.
    const QList<QStringList> cases = { {}, { "192.0.2.12" }, { "192.0.2.12:fast" }, { "192.0.2.12:-3" } };
    for (const QStringList& results : cases) {
        DataCenterListModel model(1);
        model.setDataCenters(lab(), false, QString());
        LogCapture log;
        model.onPingFinished(results);
        EXPECT_EQ(texts(model).at(0), "Oslo, Norway") << results.join(',').toStdString();
        EXPECT_FALSE(model.hasPings());
        EXPECT_TRUE(log.contains("DataCenterListModel: Pings are not valid (waiting for data)"));
    }
}

TEST(DataCenterListModel, ValidateIndexMovesFromADataCentreToItsFirstServer)
{
    DataCenterListModel model(1);
    DataCenterList list = lab();
    // A data centre without servers at the end makes the last row a root.
    list.append(dataCenter("zurich", "CH", "Switzerland", "Zurich", "192.0.2.15", {}));
    model.setDataCenters(list, false, QString());
    const int last = model.rowCount() - 1;
    ASSERT_TRUE(model.data(model.index(last), DataCenterListModel::DataCenterRootItemRole).toBool());
    // The rows are Oslo 0 with server 1, Stockholm 2 with servers 3 to 5, and Zurich 6. A root
    // moves on by one, so 2 gives 3, while server 4 stays. Rows outside the list fall back to 1,
    // and so does Zurich, which has no server after it.
    const QList<QPair<int, int>> cases = { { -1, 1 }, { 99, 1 }, { 0, 1 }, { 1, 1 }, { 2, 3 }, { 4, 4 }, { last, 1 } };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(model.validateIndex(row), expected) << row;
}

TEST(DataCenterListModel, LookupsAndRowRemoval)
{
    DataCenterListModel model(0);
    model.setDataCenters(lab(), false, QString());
    EXPECT_EQ(model.indexFromFeaturedText("Choose the best server in Sweden"), 2);
    // Texts and codes that match nothing give row 0, the automatic choice, rather than -1. A
    // caller cannot tell from the result alone that the lookup failed.
    EXPECT_EQ(model.indexFromFeaturedText(""), 0);
    EXPECT_EQ(model.indexFromFeaturedText("nothing"), 0);
    EXPECT_EQ(model.indexFromUserData("no"), 1);
    EXPECT_EQ(model.indexFromUserData("xx"), 0);
    EXPECT_EQ(model.userData(3), "manual");
    EXPECT_EQ(model.userData(4), "");
    EXPECT_EQ(model.currentCountryFlagSource(-1), "");
    // The texts are served under the model's own roles, so a view that asks for the display role
    // gets nothing.
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(0), 263).isValid());
    EXPECT_EQ(model.roleNames().value(DataCenterListModel::ItemCanBeSelectedRole), "itemCanBeSelected");

    // An empty range, a start just past the last row and a negative start are refused.
    EXPECT_FALSE(model.removeRows(0, 0));
    EXPECT_FALSE(model.removeRows(4, 1));
    EXPECT_FALSE(model.removeRows(-1, 1));
    EXPECT_TRUE(model.removeRows(2, 10)); // clipped to the end
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.removeRows(0, 2));
    // The two calls before have emptied the model, so row 0 is now out of range as well.
    EXPECT_FALSE(model.removeRows(0, 1));
}

TEST(DataCenterListModel, AnUnchangedListKeepsTheRowsAndNewLoadsOnlyRelabelServers)
{
    DataCenterListModel model(1);
    model.setDataCenters(lab(), false, QString());
    QSignalSpy reset(&model, &DataCenterListModel::modelReset);
    QSignalSpy changed(&model, &DataCenterListModel::dataChanged);
    model.setDataCenters(lab(), false, QString());
    // A reset makes views drop their selection and persistent indexes, so an equal list must not
    // cause one.
    EXPECT_EQ(reset.count(), 0);

    DataCenterList busier = lab();
    // This is a copy of the list, so the new load reaches the data centre only through setServers
    // below.
    QList<Server> servers = busier[0].servers();
    servers[0].setLoad(90);
    busier[0].setServers(servers);
    model.setDataCenters(busier, false, QString());
    EXPECT_EQ(reset.count(), 0);
    // Just the row whose load went from 40 to 90 is announced; the other labels are unchanged.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(texts(model).at(3), "se - 90% load");

    DataCenterList larger = lab();
    larger.append(dataCenter("zurich", "CH", "Switzerland", "Zurich", "192.0.2.15", { { "ch-zrh-001", "198.18.2.1", 5, true } }));
    model.setDataCenters(larger, false, QString());
    // A new data centre adds rows, which cannot be expressed as a change of labels, so here the
    // model does reset.
    EXPECT_EQ(reset.count(), 1);
}

TEST(DataCenterListModel, AnotherAccountRebuildsTheSameList)
{
    DataCenterListModel model(1);
    model.setDataCenters(lab(), false, QString());
    QSignalSpy reset(&model, &DataCenterListModel::modelReset);
    // The list equals the one before and only the administrator flag differs. If the check for an
    // unchanged list ignored the flag, the test location would stay hidden.
    model.setDataCenters(lab(), true, QString());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(texts(model).contains("Devtown, Sweden"));

    // The Public IPv4 location is the account's: another one shows another data centre.
    DataCenterListModel servers(1);
    servers.setDataCenters(lab(), false, QStringLiteral("oslo"));
    servers.changeConnectionType(1);
    EXPECT_EQ(texts(servers).first(), "Oslo, Norway");
    // The connection type set earlier survives the new load, so the changed slug alone must
    // rebuild the rows.
    servers.setDataCenters(lab(), false, QStringLiteral("stockholm2"));
    // The filter goes by slug and not by city: the servers of the other Stockholm data centre,
    // with 40% and 0% load, are left out.
    EXPECT_EQ(texts(servers), (QStringList{ "Stockholm, Sweden", "se - 7% load" }));
}
