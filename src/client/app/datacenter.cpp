#include "app/datacenter.h"

#include "utils/utils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QRandomGenerator64>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <climits>

namespace Vaxon {

namespace {

// Lower-case country code to the country name last given with it.
QMap<QString, QString>& countryTable()
{
    static QMap<QString, QString> table;
    return table;
}

// A WireGuard public key: 32 bytes in Base64, 44 characters with the padding.
bool isWireGuardKey(const QString& text)
{
    if (text.size() != 44)
        return false;
    const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

bool isCountryCode(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2}$"));
    return pattern.match(text).hasMatch();
}

// Missing keys read as empty, as the list's format allows; a key that is present with a value
// of another type marks the entry broken.
bool readString(const QJsonObject& object, const QString& key, QString& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.clear();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject& object, const QString& key, bool& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out = false;
        return true;
    }
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readLoad(const QJsonObject& object, int& out)
{
    const QJsonValue value = object.value(QLatin1String("load"));
    // A server without a reported load is unknown, not idle: it ranks last.
    if (value.isUndefined() || value.isNull()) {
        out = Server::kUnknownLoad;
        return true;
    }
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0) || number > INT_MAX || std::floor(number) != number)
        return false;
    out = int(number);
    return true;
}

void skipped(const char* what, int index, const QString& reason)
{
    qDebug().noquote() << "NetworkApi: Server list:" << what << index << "skipped:" << reason;
}

bool readServer(const QJsonValue& value, Server& server, QString& reason)
{
    if (!value.isObject()) {
        reason = QStringLiteral("not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    QString text;
    bool flag = false;
    int load = 0;
    if (!readBool(object, QStringLiteral("online"), flag)) {
        reason = QStringLiteral("online");
        return false;
    }
    server.setOnline(flag);
    // The address goes into tunnel configurations; only a dotted IPv4 address will do.
    if (!readString(object, QStringLiteral("ip"), text) || !Utils::isValidIPv4(text)) {
        reason = QStringLiteral("ip");
        return false;
    }
    server.setIp(text);
    if (!readString(object, QStringLiteral("ptr"), text)) {
        reason = QStringLiteral("ptr");
        return false;
    }
    server.setPtr(text);
    if (!readString(object, QStringLiteral("name"), text)) {
        reason = QStringLiteral("name");
        return false;
    }
    server.setName(text);
    if (!readLoad(object, load)) {
        reason = QStringLiteral("load");
        return false;
    }
    server.setLoad(load);
    if (!readString(object, QStringLiteral("public_key"), text) || (!text.isEmpty() && !isWireGuardKey(text))) {
        reason = QStringLiteral("public_key");
        return false;
    }
    server.setPublicKey(text);
    return true;
}

bool readDataCenter(const QJsonValue& value, DataCenter& dataCenter, QString& reason)
{
    if (!value.isObject()) {
        reason = QStringLiteral("not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    QString text;
    if (!readString(object, QStringLiteral("ping_address"), text) || (!text.isEmpty() && !Utils::isValidIPv4(text))) {
        reason = QStringLiteral("ping_address");
        return false;
    }
    dataCenter.setPingAddress(text);
    if (!readString(object, QStringLiteral("slug"), text)) {
        reason = QStringLiteral("slug");
        return false;
    }
    dataCenter.setSlug(text);
    if (!readString(object, QStringLiteral("city"), text)) {
        reason = QStringLiteral("city");
        return false;
    }
    dataCenter.setCity(text);
    QString code;
    QString name;
    if (!readString(object, QStringLiteral("country"), code) || (!code.isEmpty() && !isCountryCode(code))
        || !readString(object, QStringLiteral("country_name"), name)) {
        reason = QStringLiteral("country");
        return false;
    }
    const QJsonValue poolsValue = object.value(QLatin1String("pools"));
    QStringList pools;
    if (!poolsValue.isUndefined() && !poolsValue.isNull()) {
        if (!poolsValue.isArray()) {
            reason = QStringLiteral("pools");
            return false;
        }
        const QJsonArray array = poolsValue.toArray();
        for (const QJsonValue& pool : array) {
            if (!pool.isString()) {
                reason = QStringLiteral("pools");
                return false;
            }
            pools.append(pool.toString());
        }
    }
    dataCenter.setPools(pools);
    const QJsonValue serversValue = object.value(QLatin1String("servers"));
    if (!serversValue.isUndefined() && !serversValue.isNull() && !serversValue.isArray()) {
        reason = QStringLiteral("servers");
        return false;
    }
    dataCenter.setCountry(code, name);
    const QJsonArray servers = serversValue.toArray();
    int index = 0;
    for (const QJsonValue& entry : servers) {
        Server server;
        QString why;
        if (readServer(entry, server, why))
            dataCenter.appendServer(server);
        else
            skipped("server", index, dataCenter.slug() + QLatin1Char(' ') + why);
        ++index;
    }
    return true;
}

} // namespace

void Server::clear()
{
    m_ip.clear();
    m_ptr.clear();
    m_name.clear();
    m_online = false;
    m_load = kUnknownLoad;
    m_testServer = false;
    m_testPorts.clear();
}

bool Server::operator==(const Server& other) const
{
    return m_ip == other.m_ip && m_ptr == other.m_ptr && m_name == other.m_name && m_publicKey == other.m_publicKey
           && m_ports == other.m_ports && m_online == other.m_online && m_load == other.m_load
           && m_testServer == other.m_testServer && m_testPorts == other.m_testPorts;
}

bool Server::sameIdentity(const Server& other) const
{
    return m_ip == other.m_ip && m_ptr == other.m_ptr && m_name == other.m_name && m_online == other.m_online
           && m_testServer == other.m_testServer && m_testPorts == other.m_testPorts;
}

void DataCenter::setCountry(const QString& code, const QString& name)
{
    m_countryCode = code.toLower();
    m_countryName = name;
    countryTable().insert(m_countryCode, name);
}

bool DataCenter::isTest() const
{
    return m_slug.startsWith(QLatin1String("dev"), Qt::CaseInsensitive);
}

Server DataCenter::pickBestServer() const
{
    if (m_servers.isEmpty())
        return Server();
    int bestLoad = m_servers.first().load();
    for (const Server& server : m_servers)
        bestLoad = std::min(bestLoad, server.load());
    QList<int> candidates;
    for (int i = 0; i < m_servers.size(); ++i) {
        if (m_servers.at(i).load() == bestLoad)
            candidates.append(i);
    }
    if (candidates.size() == 1)
        return m_servers.at(candidates.first());
    const int pick = QRandomGenerator64::system()->bounded(candidates.size());
    return m_servers.at(candidates.at(pick));
}

bool DataCenter::operator==(const DataCenter& other) const
{
    return m_pingAddress == other.m_pingAddress && m_city == other.m_city && m_countryCode == other.m_countryCode
           && m_slug == other.m_slug && m_pools == other.m_pools && m_servers == other.m_servers;
}

bool DataCenter::serverListChanged(const QList<DataCenter>& current, const QList<DataCenter>& next,
                                   QList<Server>& changed)
{
    changed.clear();
    if (current.size() != next.size())
        return false;
    for (const DataCenter& n : next) {
        if (current.contains(n))
            continue;
        for (const DataCenter& c : current) {
            if (c.slug() != n.slug())
                continue;
            if (c.m_servers.size() != n.m_servers.size()) {
                qDebug() << "DataCenter: Server list changed";
                return false;
            }
            for (const Server& s : n.m_servers) {
                for (const Server& old : c.m_servers) {
                    if (old.sameIdentity(s) && old.load() != s.load()) {
                        changed.append(s);
                        break;
                    }
                }
            }
        }
    }
    return changed.isEmpty();
}

bool parseDataCenterList(const QByteArray& body, DataCenterList& list)
{
    if (body.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("success")) != QJsonValue(true))
        return false;
    DataCenterList parsed;
    const QJsonArray entries = root.value(QLatin1String("datacenters")).toArray();
    parsed.reserve(entries.size());
    int index = 0;
    for (const QJsonValue& entry : entries) {
        DataCenter dataCenter;
        QString reason;
        if (!readDataCenter(entry, dataCenter, reason))
            skipped("data centre", index, reason);
        else if (dataCenter.hasServers())
            parsed.append(dataCenter);
        ++index;
    }
    list = parsed;
    return true;
}

QStringList countryCodes(const DataCenterList& list, const QString& slugFilter)
{
    QStringList codes;
    for (const DataCenter& dataCenter : list) {
        if (dataCenter.matchesSlug(slugFilter) && !codes.contains(dataCenter.countryCode()))
            codes.append(dataCenter.countryCode());
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

QStringList countryNames(const DataCenterList& list, const QString& slugFilter)
{
    QStringList names;
    const QStringList codes = countryCodes(list, slugFilter);
    for (const QString& code : codes)
        names.append(countryName(code));
    std::sort(names.begin(), names.end());
    return names;
}

QStringList citiesInCountry(const DataCenterList& list, const QString& code, const QString& slugFilter)
{
    QStringList cities;
    for (const DataCenter& dataCenter : list) {
        if (dataCenter.matchesSlug(slugFilter) && dataCenter.countryCode() == code)
            cities.append(dataCenter.city());
    }
    std::sort(cities.begin(), cities.end());
    return cities;
}

DataCenterList dataCentersInCountry(const DataCenterList& list, const QString& code, const QString& slugFilter)
{
    DataCenterList found;
    for (const DataCenter& dataCenter : list) {
        if (!dataCenter.isTest() && dataCenter.countryCode() == code && dataCenter.matchesSlug(slugFilter))
            found.append(dataCenter);
    }
    return found;
}

DataCenterList dataCentersOutsideSweden(const DataCenterList& list)
{
    DataCenterList found;
    for (const DataCenter& dataCenter : list) {
        if (!dataCenter.isTest() && dataCenter.countryCode() != QLatin1String("se"))
            found.append(dataCenter);
    }
    return found;
}

DataCenterList visibleDataCenters(const DataCenterList& list)
{
    DataCenterList found;
    for (const DataCenter& dataCenter : list) {
        if (!dataCenter.isTest())
            found.append(dataCenter);
    }
    return found;
}

Server serverByName(const DataCenterList& list, const QString& name)
{
    for (const DataCenter& dataCenter : list) {
        for (const Server& server : dataCenter.serverList()) {
            if (server.name() == name)
                return server;
        }
    }
    return Server();
}

QList<Server> serversOf(const DataCenterList& list, const QString& code, const QString& city)
{
    for (const DataCenter& dataCenter : list) {
        if (dataCenter.countryCode() == code && dataCenter.city() == city)
            return dataCenter.servers();
    }
    return {};
}

QStringList pingAddresses(const DataCenterList& list)
{
    QStringList addresses;
    addresses.reserve(list.size());
    for (const DataCenter& dataCenter : list)
        addresses.append(dataCenter.pingAddress());
    return addresses;
}

namespace {

const DataCenter* dataCenterOfServer(const DataCenterList& list, const QString& ip)
{
    for (const DataCenter& dataCenter : list) {
        for (const Server& server : dataCenter.serverList()) {
            if (server.ip() == ip)
                return &dataCenter;
        }
    }
    return nullptr;
}

} // namespace

QString countryCodeOfServer(const DataCenterList& list, const QString& ip)
{
    const DataCenter* dataCenter = dataCenterOfServer(list, ip);
    return dataCenter ? dataCenter->countryCode() : QString();
}

QString countryNameOfServer(const DataCenterList& list, const QString& ip)
{
    const DataCenter* dataCenter = dataCenterOfServer(list, ip);
    return dataCenter ? dataCenter->countryName() : QString();
}

QString countryName(const QString& code)
{
    return countryTable().value(code.toLower());
}

QString countryCode(const QString& name)
{
    const QMap<QString, QString>& table = countryTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return QString();
}

QString flagSource(const QString& code)
{
    return QStringLiteral("qrc:/resources/flags/%1.png").arg(code.toLower());
}

} // namespace Vaxon
