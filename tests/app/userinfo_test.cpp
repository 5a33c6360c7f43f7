/*
 * Feeds login replies to NetworkApi::parseUserCredentials as raw JSON bytes and reads the outcome
 * from the UserInfo that the API holds. The tests start from one complete user object and vary it:
 * all fields present, add-ons removed, or a refusal in its place. Several log in successfully
 * first, because what matters there is which old values survive a later failure or the switch to
 * the test account. The return value tells success, and a separate output flag tells an unknown
 * user from other failures.
 */
#include "app/networkapi.h"
#include "app/userinfo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Vaxon::NetworkApi;
using Vaxon::UserInfo;

namespace {

// The values are chosen so that a field left unread shows: flags are true and numbers are not
// zero. The three timestamps differ by one second each, so that mixing up the account's and the
// add-ons' would be noticed.
QJsonObject fullUser()
{
    // Of the six entries in the account's ports, two are usable. 0 and 70000 lie outside the port
    // range, "80" is a text and 1.5 is not a whole number, which leaves 1194 and 443.
    return { { "active", true },
             { "active_paying", true },
             { "allowed_devices", 5 },
             { "admin", true },
             { "recurring", true },
             { "failed_payment", true },
             { "email", "user@example.org" },
             { "is_email_real", true },
             { "timestamp", 4102444800.0 },
             { "devices", 2 },
             { "ipv6", true },
             { "compression", true },
             { "circumvention", true },
             { "ports", QJsonArray{ 1194, 443, 0, 70000, "80", 1.5 } },
             { "addons",
               QJsonObject{ { "public-ipv4",
                              QJsonObject{ { "active", true }, { "timestamp", 4102444801.0 },
                                           { "ports", QJsonArray{ 1195 } }, { "slug", "stockholm" } } },
                            { "multihop", QJsonObject{ { "active", true }, { "timestamp", 4102444802.0 },
                                                        { "ports", QJsonArray{ 1196, 1197 } } } } } },
             { "portforward", QJsonArray{ 40001 } },
             { "desktop_client", "2.0.0.4203" },
             { "browser_extension", true },
             { "public_keys", QJsonArray{ QJsonObject{ { "id", 1 }, { "key", "k1" } },
                                          QJsonObject{ { "id", 2 }, { "key", "k2" } } } } };
}

QByteArray reply(const QJsonObject& root)
{
    return QJsonDocument(root).toJson();
}

} // namespace

TEST(Login, ASuccessfulReplyFillsEveryField)
{
    NetworkApi api;
    bool notFound = false;
    ASSERT_TRUE(api.parseUserCredentials(reply({ { "success", true }, { "user", fullUser() } }), notFound));
    EXPECT_FALSE(notFound);
    const UserInfo& u = *api.userInfo();
    EXPECT_TRUE(u.active());
    EXPECT_TRUE(u.activePaying());
    EXPECT_EQ(u.allowedDevices(), 5);
    EXPECT_TRUE(u.admin());
    EXPECT_TRUE(u.recurring());
    EXPECT_TRUE(u.failedPayment());
    EXPECT_EQ(u.email(), "user@example.org");
    EXPECT_TRUE(u.isEmailReal());
    // The value is beyond 2147483647, the largest 32-bit signed number, so reading it through an
    // int would lose it.
    EXPECT_EQ(u.timestamp(), 4102444800LL);
    EXPECT_EQ(u.devices(), 2);
    EXPECT_TRUE(u.ipv6());
    EXPECT_TRUE(u.compression());
    EXPECT_TRUE(u.circumvention());
    // Ports go into tunnel configurations: what is no port number is left out.
    EXPECT_EQ(u.ports(), (QList<int>{ 1194, 443 }));
    EXPECT_TRUE(u.publicIpv4Active());
    EXPECT_EQ(u.publicIpv4Timestamp(), 4102444801LL);
    EXPECT_EQ(u.publicIpv4Ports(), QList<int>{ 1195 });
    EXPECT_EQ(u.publicIpv4Slug(), "stockholm");
    EXPECT_TRUE(u.multihopActive());
    EXPECT_EQ(u.multihopTimestamp(), 4102444802LL);
    EXPECT_EQ(u.multihopPorts(), (QList<int>{ 1196, 1197 }));
    EXPECT_EQ(u.portforward(), QList<int>{ 40001 });
    EXPECT_EQ(u.desktopClient(), "2.0.0.4203");
    EXPECT_TRUE(u.browserExtension());
    // Only the key texts are kept, in the order of the reply; the ids beside them are dropped.
    EXPECT_EQ(u.publicKeys(), (QStringList{ "k1", "k2" }));
    EXPECT_TRUE(u.hasAddons());
    EXPECT_TRUE(u.hasPorts());
}

TEST(Login, RefusalsAndUnreadableBodies)
{
    struct Case {
        const char* what;
        QByteArray body;
        bool notFound;
    };
    // The flag is raised for one exception type alone. A reply without a success key is a failure
    // even though it carries a complete user, and a body that is empty or not JSON is refused in
    // the same way instead of being treated as an unknown user.
    const Case cases[] = {
        { "user not found", reply({ { "success", false }, { "type", "UserNotFoundException" } }), true },
        { "other refusal", reply({ { "success", false }, { "type", "AuthenticationFailedException" } }), false },
        { "no success key", reply({ { "user", fullUser() } }), false },
        { "empty", QByteArray(), false },
        { "not JSON", QByteArray("Service Unavailable"), false },
    };
    for (const Case& c : cases) {
        // A fresh API for each case, so that no earlier reply can influence the result.
        NetworkApi api;
        bool notFound = false;
        EXPECT_FALSE(api.parseUserCredentials(c.body, notFound)) << c.what;
        EXPECT_EQ(notFound, c.notFound) << c.what;
    }
}

TEST(Login, AFailedLoginAfterASuccessfulOneKeepsOnlyDevicesAndKeys)
{
    NetworkApi api;
    bool notFound = false;
    ASSERT_TRUE(api.parseUserCredentials(reply({ { "success", true }, { "user", fullUser() } }), notFound));
    // The refusal must clear what the first login filled in, or a refused account would still
    // appear active with its old ports. The allowed device count and the public keys are the
    // exceptions and stay at 5, k1 and k2.
    EXPECT_FALSE(api.parseUserCredentials(reply({ { "success", false } }), notFound));
    const UserInfo& u = *api.userInfo();
    EXPECT_EQ(u.allowedDevices(), 5);
    EXPECT_EQ(u.publicKeys(), (QStringList{ "k1", "k2" }));
    EXPECT_FALSE(u.active());
    EXPECT_EQ(u.email(), "");
    EXPECT_TRUE(u.ports().isEmpty());
    EXPECT_FALSE(u.hasAddons());
}

TEST(Login, WithoutAddOnsBothAreInactive)
{
    NetworkApi api;
    QJsonObject user = fullUser();
    user.remove("addons");
    bool notFound = false;
    ASSERT_TRUE(api.parseUserCredentials(reply({ { "success", true }, { "user", user } }), notFound));
    EXPECT_FALSE(api.userInfo()->hasAddons());
    const QMap<int, bool> addons = api.userInfo()->addons();
    // The map still has an entry for each of the three add-on numbers, with the same numbering as
    // addonName, so a missing object in the reply reads as inactive and not as an absent key.
    // Number 0, "No add-on", is false as well.
    EXPECT_EQ(addons, (QMap<int, bool>{ { 0, false }, { 1, false }, { 2, false } }));
}

TEST(Login, AddOnNames)
{
    EXPECT_EQ(UserInfo::addonName(0), "No add-on");
    EXPECT_EQ(UserInfo::addonName(1), "Public IPv4");
    EXPECT_EQ(UserInfo::addonName(2), "Multihop");
    // Numbers on either side of the range 0 to 2 give an empty name.
    EXPECT_EQ(UserInfo::addonName(3), "");
    EXPECT_EQ(UserInfo::addonName(-1), "");
}

TEST(Login, TheMaintenanceAccountIsActiveForTenDaysOnTwoPorts)
{
    NetworkApi api;
    bool notFound = false;
    // Logging in as a full user first gives the test account something to replace: admin and the
    // add-ons must be gone afterwards, while the device count and keys remain.
    ASSERT_TRUE(api.parseUserCredentials(reply({ { "success", true }, { "user", fullUser() } }), notFound));
    QSignalSpy finished(&api, &NetworkApi::requestUserCredentialsFinished);
    // The clock can advance during the call, so it is read on both sides and the expiry has to
    // fall between the two readings plus 864000 seconds, which is 10 times 86400.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    api.useTestAccount();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The signal arrives without an event loop, with the same arguments as a successful request:
    // true and 0.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first(), (QVariantList{ true, 0 }));
    const UserInfo& u = *api.userInfo();
    EXPECT_TRUE(u.active());
    EXPECT_EQ(u.ports(), (QList<int>{ 1194, 1195 }));
    EXPECT_GE(u.timestamp(), before + 864000);
    EXPECT_LE(u.timestamp(), after + 864000);
    EXPECT_FALSE(u.admin());
    EXPECT_FALSE(u.hasAddons());
    EXPECT_EQ(u.allowedDevices(), 5);
    EXPECT_EQ(u.publicKeys(), (QStringList{ "k1", "k2" }));
}
