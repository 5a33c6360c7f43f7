#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Vaxon {

// One VPN server of a data centre, as the server list describes it.
class Server {
public:
    // The load of a server whose load nobody reported; it ranks last.
    static constexpr int kUnknownLoad = 99999;

    QString ip() const { return m_ip; }
    QString ptr() const { return m_ptr; }
    QString name() const { return m_name; }
    QString publicKey() const { return m_publicKey; }
    QList<int> ports() const { return m_ports; }
    bool online() const { return m_online; }
    int load() const { return m_load; }
    bool testServer() const { return m_testServer; }
    QList<int> testPorts() const { return m_testPorts; }

    void setIp(const QString& ip) { m_ip = ip; }
    void setPtr(const QString& ptr) { m_ptr = ptr; }
    void setName(const QString& name) { m_name = name; }
    void setPublicKey(const QString& publicKey) { m_publicKey = publicKey; }
    void setPorts(const QList<int>& ports) { m_ports = ports; }
    void setOnline(bool online) { m_online = online; }
    void setLoad(int load) { m_load = load; }
    void setTestServer(bool testServer) { m_testServer = testServer; }
    void setTestPorts(const QList<int>& testPorts) { m_testPorts = testPorts; }

    bool hasAddress() const { return !m_ip.isEmpty(); }
    // Forgets who the server is; the public key and the ports stay.
    void clear();

    // All fields equal.
    bool operator==(const Server& other) const;
    bool operator!=(const Server& other) const { return !(*this == other); }
    // The same server: address, names, online flag and test fields equal, whatever its load,
    // key and ports.
    bool sameIdentity(const Server& other) const;

private:
    QString m_ip;
    QString m_ptr;
    QString m_name;
    QString m_publicKey;
    QList<int> m_ports;
    bool m_online = false;
    int m_load = kUnknownLoad;
    bool m_testServer = false;
    QList<int> m_testPorts;
};

// One location of the service: where it is, what to ping, and its servers.
class DataCenter {
public:
    QString pingAddress() const { return m_pingAddress; }
    QString city() const { return m_city; }
    QString countryCode() const { return m_countryCode; }
    QString countryName() const { return m_countryName; }
    QString slug() const { return m_slug; }
    QStringList pools() const { return m_pools; }
    QList<Server> servers() const { return m_servers; }
    const QList<Server>& serverList() const { return m_servers; }

    void setPingAddress(const QString& pingAddress) { m_pingAddress = pingAddress; }
    void setCity(const QString& city) { m_city = city; }
    void setSlug(const QString& slug) { m_slug = slug; }
    void setPools(const QStringList& pools) { m_pools = pools; }
    void setServers(const QList<Server>& servers) { m_servers = servers; }
    // Stores the code lower-cased and the name, and records the pair in the country table.
    void setCountry(const QString& code, const QString& name);
    void appendServer(const Server& server) { m_servers.append(server); }

    bool hasServers() const { return !m_servers.isEmpty(); }
    // A built-in test location: the slug begins with "dev", in any case.
    bool isTest() const;
    bool matchesSlug(const QString& filter) const { return filter.isEmpty() || filter == m_slug; }
    // The server with the lowest load (the first server is the first candidate; the online flag
    // plays no part); among equal loads one chosen at random. A new Server when there is none.
    Server pickBestServer() const;

    // Country name not compared.
    bool operator==(const DataCenter& other) const;
    bool operator!=(const DataCenter& other) const { return !(*this == other); }

    // True when `next` holds no change that matters against `current`. False with servers in
    // `changed` when only loads changed (those servers as in `next`); false with `changed` empty
    // when the structure changed.
    static bool serverListChanged(const QList<DataCenter>& current, const QList<DataCenter>& next,
                                  QList<Server>& changed);

private:
    QString m_pingAddress;
    QString m_city;
    QString m_countryCode;
    QString m_countryName;
    QString m_slug;
    QStringList m_pools;
    QList<Server> m_servers;
};

using DataCenterList = QList<DataCenter>;

// Reads a server list JSON body into `list`. Returns false, leaving `list` untouched and saying
// why in `reason`, for an empty body, a body that is not JSON, a list whose "success" is not true
// or whose "datacenters" is not a list, and a list without a data centre to connect to. Data
// centres without a usable server are dropped; entries whose fields are broken are skipped and
// logged.
bool parseDataCenterList(const QByteArray& body, DataCenterList& list, QString* reason = nullptr);

// Queries over a data-centre list; none changes the list.
QStringList countryCodes(const DataCenterList& list, const QString& slugFilter);
QStringList countryNames(const DataCenterList& list, const QString& slugFilter);
// The codes of countryCodes() in the order of their names (countryNames()); two countries of
// one name stay two, in code order.
QStringList countryCodesByName(const DataCenterList& list, const QString& slugFilter);
QStringList citiesInCountry(const DataCenterList& list, const QString& code, const QString& slugFilter);
DataCenterList dataCentersInCountry(const DataCenterList& list, const QString& code, const QString& slugFilter);
DataCenterList dataCentersOutsideSweden(const DataCenterList& list);
DataCenterList visibleDataCenters(const DataCenterList& list);
Server serverByName(const DataCenterList& list, const QString& name);
QList<Server> serversOf(const DataCenterList& list, const QString& code, const QString& city);
QStringList pingAddresses(const DataCenterList& list);
QString countryCodeOfServer(const DataCenterList& list, const QString& ip);
QString countryNameOfServer(const DataCenterList& list, const QString& ip);
// From the process-wide country table, which every setCountry fills and nothing empties.
QString countryName(const QString& code);
QString countryCode(const QString& name);
QString flagSource(const QString& code);

} // namespace Vaxon
