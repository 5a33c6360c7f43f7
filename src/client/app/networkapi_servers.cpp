// The server list: the entry request, the built-in list and the built-in test locations.
#include "app/networkapi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

// The built-in list lives in a static library: its resource must be registered by hand.
static void initServerListResource()
{
    Q_INIT_RESOURCE(serverlist);
}

namespace Vaxon {

namespace {

const char kDefaultServerList[] = ":/cfg/servers.json";

struct TestServer {
    const char* ip;
    const char* name;
    int port;
};

// Two locations only accounts with the admin flag see: one server per case to try a
// connection against.
DataCenter makeTestDataCenter(const char* city, const char* pool, const char* pingAddress,
                              const QList<TestServer>& servers)
{
    DataCenter dataCenter;
    dataCenter.setCity(QLatin1String(city));
    dataCenter.setSlug(QString::fromLatin1(city).toLower());
    dataCenter.setCountry(QStringLiteral("se"), QCoreApplication::translate("Vaxon::NetworkApi", "Sweden"));
    dataCenter.setPools({ QLatin1String(pool) });
    dataCenter.setPingAddress(QLatin1String(pingAddress));
    for (const TestServer& entry : servers) {
        Server server;
        server.setIp(QLatin1String(entry.ip));
        server.setPtr(QLatin1String(pool));
        server.setName(QLatin1String(entry.name));
        server.setOnline(true);
        server.setLoad(50);
        server.setTestServer(true);
        server.setTestPorts({ entry.port });
        dataCenter.appendServer(server);
    }
    return dataCenter;
}

} // namespace

void NetworkApi::requestAllDataCenterServers()
{
    // While the service fails the list, the scheduled retry asks (each sign-in asks for the list
    // too); otherwise a request made meanwhile is the retry.
    if (m_serverListRetry.isActive() && m_serverListServiceFault)
        return;
    m_serverListRetry.stop();
    send("GET", makeRequest(m_serverListUrl), QByteArray(), m_timing.standardTimeout, kServerListBytes);
}

bool NetworkApi::parseDataCenters(const QByteArray& body, QString* reason)
{
    // A list that cannot be used leaves the one held: emptying it would leave the locations
    // shown with nothing to connect to until the next refresh.
    return parseDataCenterList(body, m_dataCenters, reason);
}

void NetworkApi::onServerListReply(QNetworkReply* reply, const QByteArray& body)
{
    setServiceReachable(reply);
    QString reason;
    if (!parseDataCenters(body, &reason)) {
        onServerListFailed(reason, reply);
        return;
    }
    m_serverListFailures.reset();
    emit requestAllDataCenterServersFinished(true, replyError(reply));
}

void NetworkApi::onServerListFailed(const QString& reason, QNetworkReply* reply)
{
    m_serverListServiceFault = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const int wait = m_serverListFailures.next(retryAfterMs(reply));
    qDebug().noquote() << QStringLiteral("NetworkApi: Server list not used (%1), asked again in %2 s")
                                  .arg(reason, QString::number(wait / 1000.0));
    // Nothing held yet (the first start): the built-in list stands in until a list comes.
    bool parsed = false;
    if (m_dataCenters.isEmpty() && readDefaultServerList(parsed) && parsed)
        qDebug().noquote() << "NetworkApi: The built-in server list is used meanwhile";
    m_serverListRetry.start(wait);
    emit requestAllDataCenterServersFinished(false, replyError(reply));
}

bool NetworkApi::readDefaultServerList(bool& parsed)
{
    initServerListResource();
    QFile file(QString::fromLatin1(kDefaultServerList));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    parsed = parseDataCenters(file.readAll());
    return true;
}

void NetworkApi::loadDefaultServerList()
{
    bool parsed = false;
    if (readDefaultServerList(parsed))
        emit requestAllDataCenterServersFinished(parsed, 0);
}

void NetworkApi::addTestDataCenters()
{
    for (const DataCenter& dataCenter : qAsConst(m_dataCenters)) {
        if (dataCenter.isTest())
            return;
    }
    m_dataCenters.append(makeTestDataCenter("DEVSTO1", "dev1.vaxo.example", "198.18.0.1",
                                            { { "198.18.0.1", "Test: UDP 1194", 1194 },
                                              { "198.18.0.1", "Test: TCP 443", 443 },
                                              { "198.18.0.1", "Test: closed port 1195", 1195 },
                                              { "198.18.0.9", "Test: unreachable address", 1194 },
                                              { "198.18.0.3", "Test: tls-crypt server", 1194 } }));
    m_dataCenters.append(makeTestDataCenter("DEVSTO2", "dev2.vaxo.example", "198.18.0.3",
                                            { { "198.18.0.3", "Test: special server", 1194 } }));
}

} // namespace Vaxon
