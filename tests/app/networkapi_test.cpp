#include "app/networkapi.h"

#include "utils/certificateauthorities.h"
#include "vaxo/deployment.h"

#include "log_capture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using Vaxon::DataCenter;
using Vaxon::NetworkApi;

namespace {

// Stands in for the server ping test: records what it is asked and answers with set texts.
class AnsweringPingTest : public QObject {
    Q_OBJECT
public:
    explicit AnsweringPingTest(QStringList answer) : m_answer(std::move(answer)) {}
    QStringList asked;

public slots:
    void getCountOfHops(QStringList list)
    {
        asked = list;
        // The answer is queued on the event loop instead of being emitted inside the call, so the
        // caller has returned before it arrives. Passing this as the context cancels the answer if
        // the object is destroyed first.
        QTimer::singleShot(0, this, [this] { emit lastPingFinished(m_answer); });
    }

signals:
    void lastPingFinished(const QStringList& data);

private:
    QStringList m_answer;
};

} // namespace

TEST(NetworkApi, LeakIdentifiersAreFreshAndHex)
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{35}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = NetworkApi::makeLeakIdentifier();
        EXPECT_TRUE(hex.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so 100 entries mean that no identifier came twice.
    EXPECT_EQ(seen.size(), 100);
}

TEST(NetworkApi, SmallHelpers)
{
    // The brackets come back percent-encoded, which makes the result usable as a form key as it
    // stands: encodeForm does not encode keys again.
    EXPECT_EQ(NetworkApi::bracketKey("settings", "tcp"), "settings%5Btcp%5D");
    EXPECT_TRUE(NetworkApi::isMaintenanceCandidate(0));
    EXPECT_TRUE(NetworkApi::isMaintenanceCandidate(5));
    EXPECT_FALSE(NetworkApi::isMaintenanceCandidate(99));
}

TEST(NetworkApi, TheBuiltInListAndTheTestLocations)
{
    NetworkApi api;
    QSignalSpy finished(&api, &NetworkApi::requestAllDataCenterServersFinished);
    api.loadDefaultServerList();
    // No event loop runs before this count, so the signal has to be emitted before
    // loadDefaultServerList returns.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first(), (QVariantList{ true, 0 }));
    EXPECT_EQ(api.dataCenters().size(), 29);
    // The 29 locations share 19 country codes, so the result must hold each code once and not one
    // per location.
    EXPECT_EQ(Vaxon::countryCodes(api.dataCenters(), QString()).size(), 19);

    api.addTestDataCenters();
    // The repeated call must change nothing: 29 built-in locations plus 2 test locations give 31,
    // where a second append would give 33.
    api.addTestDataCenters();
    const Vaxon::DataCenterList all = api.dataCenters();
    ASSERT_EQ(all.size(), 31);
    int testServers = 0;
    // Test locations are appended behind the built-in ones, so skipping 29 entries leaves just the
    // two at indexes 29 and 30.
    for (const DataCenter& dc : all.mid(29)) {
        EXPECT_TRUE(dc.isTest());
        EXPECT_TRUE(dc.city().startsWith("DEV"));
        EXPECT_EQ(dc.slug(), dc.city().toLower());
        EXPECT_EQ(dc.countryCode(), "se");
        EXPECT_EQ(dc.pools().size(), 1);
        for (const Vaxon::Server& s : dc.serverList()) {
            EXPECT_EQ(s.ptr(), dc.pools().first());
            EXPECT_TRUE(s.online());
            EXPECT_EQ(s.load(), 50);
            EXPECT_TRUE(s.testServer());
            EXPECT_EQ(s.testPorts().size(), 1);
            ++testServers;
        }
    }
    EXPECT_EQ(all.at(29).serverList().size(), 5);
    EXPECT_EQ(all.at(30).serverList().size(), 1);
    // The visible list leaves out the test locations: 31 less 2 is 29 again.
    EXPECT_EQ(Vaxon::visibleDataCenters(all).size(), 29);
}

TEST(NetworkApi, MaintenancePingsAskThreeLocationsOutsideSweden)
{
    struct Case {
        QStringList answer;
        bool online;
    };
    const Case cases[] = { { { "192.0.2.1:999999", "192.0.2.2:35", "192.0.2.3:999999" }, true },
                           { { "192.0.2.1:999999", "192.0.2.2:999999", "192.0.2.3:999999" }, false },
                           { { "no-colon", "a:b:c", "192.0.2.3:x" }, false } };
    for (const Case& c : cases) {
        NetworkApi api;
        auto* pingTest = new AnsweringPingTest(c.answer);
        api.setPingTest(pingTest);
        QSignalSpy servers(&api, &NetworkApi::requestAllDataCenterServersFinished);
        QSignalSpy result(&api, &NetworkApi::requestCheckInternetConnectionFinished);
        // Invoking by name needs the method to be known to the meta-object system. Since the API
        // lives in this thread, the call runs directly and has returned before the next line.
        QMetaObject::invokeMethod(&api, "onPingDataCentersInMaintenanceMode");
        ASSERT_TRUE(result.count() == 1 || result.wait(5000));
        EXPECT_EQ(result.first(), (QVariantList{ c.online, true }));
        EXPECT_EQ(servers.count(), 1);
        ASSERT_EQ(pingTest->asked.size(), 3);
        // The Swedish addresses can be collected only now, since the check itself fills the server
        // list, as the single emission on the servers spy shows.
        const QStringList swedish = Vaxon::pingAddresses(Vaxon::dataCentersInCountry(api.dataCenters(), "se", {}));
        for (const QString& address : pingTest->asked) {
            EXPECT_FALSE(address.isEmpty());
            EXPECT_FALSE(swedish.contains(address)) << address.toStdString();
        }
    }
}

TEST(NetworkApi, WithoutAPingTestTheMaintenanceCheckAnswersAtOnce)
{
    NetworkApi api;
    QSignalSpy result(&api, &NetworkApi::requestCheckInternetConnectionFinished);
    QMetaObject::invokeMethod(&api, "onPingDataCentersInMaintenanceMode");
    // Nothing is waited for here: with no ping test set, the offline result must be emitted within
    // the call, or a caller would wait for an answer that nobody gives.
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.first(), (QVariantList{ false, true }));
}

TEST(NetworkApi, AWebApiAddressThatIsNotHttpsIsRefused)
{
    // Accepted is https with a host and nothing behind it except a single slash, which is cut off.
    // Another scheme, no scheme, no host or a path each give an empty address.
    const std::pair<const char*, const char*> cases[] = {
        { "https://api.example.org", "https://api.example.org" },
        { "https://api.example.org/", "https://api.example.org" },
        { "http://api.example.org", "" },
        { "api.example.org", "" },
        { "https://", "" },
        { "https://api.example.org/path", "" },
    };
    LogCapture log;
    for (const auto& [stored, expected] : cases) {
        {
            // The inner scope destroys the settings object, which writes the value out, before the
            // address is read.
            QSettings settings(QStringLiteral("Vaxo Labs"), QStringLiteral("VAXO Client"));
            settings.setValue(QStringLiteral("Deployment/webApiAddress"), QLatin1String(stored));
        }
        EXPECT_EQ(Vaxon::Vaxo::Deployment::webApiAddress(), QLatin1String(expected)) << stored;
    }
    // Removes the whole group, so that the last stored case does not remain for later tests.
    QSettings(QStringLiteral("Vaxo Labs"), QStringLiteral("VAXO Client")).remove(QStringLiteral("Deployment"));
    bool warned = false;
    for (const QString& line : log.messages())
        warned = warned || line.startsWith("Deployment: refusing webApiAddress");
    EXPECT_TRUE(warned);
}

TEST(CertificateAuthorities, AnAddedAuthorityJoinsTheSystemsOwn)
{
    QTemporaryDir dir;
    const QString key = dir.filePath("ca.key");
    const QString certificate = dir.filePath("ca.crt");
    QProcess openssl;
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.setStandardOutputFile(QProcess::nullDevice());
    // A self-signed certificate is made afresh for each run, with an unencrypted key so that
    // openssl does not ask for a passphrase. Its output is discarded.
    openssl.start("openssl", { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                               "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=Unit Test CA" });
    // This is also false when openssl could not be started, so the test needs the program on the
    // search path.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0);
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString pem = QString::fromLatin1(file.readAll());

    const int system = QSslConfiguration::systemCaCertificates().size();
    // With an empty system list the size comparison at the end could not hold, whatever the code
    // did.
    ASSERT_GT(system, 0);
    EXPECT_EQ(Vaxon::Utils::trustCertificateAuthorities(QString()), 0);
    LogCapture log;
    EXPECT_EQ(Vaxon::Utils::trustCertificateAuthorities("not a certificate"), 0);
    EXPECT_FALSE(log.messages().isEmpty());
    // The return value counts newly added authorities: empty text gives 0, unreadable text gives 0
    // and a log message, the first valid one gives 1. The order matters, because the repeat gives
    // 0 only once the certificate is already in the default configuration.
    EXPECT_EQ(Vaxon::Utils::trustCertificateAuthorities(pem), 1);
    EXPECT_EQ(Vaxon::Utils::trustCertificateAuthorities(pem), 0);
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_TRUE(trusted.contains(QSslCertificate::fromData(pem.toLatin1()).first()));
    // The system's own stay in their folder, where a handshake looks them up, instead of being
    // read into the process (app.test_certificates proves them still trusted).
    EXPECT_LT(trusted.size(), system);
}

#include "networkapi_test.moc"
