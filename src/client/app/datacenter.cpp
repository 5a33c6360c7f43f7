/*
 * Turns a JSON body into a list of data centres with their servers, and answers lookups over such
 * a list by country, city, slug, server name or address. parseDataCenterList drives the reading:
 * readDataCenter checks one entry and hands its servers to readServer, and a broken entry is
 * logged and left out while the rest stays. Country names are shared state: DataCenter::setCountry
 * records them in one table for the whole program, and countryName and countryCode read that
 * table, not a list. They therefore know a country only after a data centre there has been read or
 * set. The remaining functions work on the list passed in and return copies.
 */
#include "app/datacenter.h"

#include "app/apijson.h"
#include "utils/utils.h"

#include <QDebug>
#include <QMap>
#include <QRandomGenerator64>
#include <QRegularExpression>

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>

namespace Vaxon {

namespace {

// Lower-case country code to the country name last given with it.
QMap<QString, QString>& countryTable()
{
    // Created on first use and kept until the program ends. A country stays known after the list
    // that named it has been replaced.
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
    // The length alone does not settle it: 44 characters decode to 33 bytes without padding and to
    // 31 with two padding characters. The abort option matters too, since Qt's decoder otherwise
    // skips characters that are not Base64.
    return decoded && decoded.decoded.size() == 32;
}

// An empty text does not match. readDataCenter relies on that, because readString reports a
// missing country as success with an empty value.
bool isCountryCode(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2}$"));
    return pattern.match(text).hasMatch();
}

// Missing keys (and nulls) read as empty, as the list's format allows; a key that is present
// with a value of another type marks the entry broken.
using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// The out element is meaningful only when this returns true. simdjson's get returns an error code,
// so a true result from it means failure, here and in the readers below.
bool find(const simdjson::dom::object& object, std::string_view key, Element& out)
{
    return !object[key].get(out) && out.type() != Type::NULL_VALUE;
}

// Names and addresses are shown on the pages: what would act instead of being drawn is dropped
// on the way in.
QString text(std::string_view view)
{
    // fromUtf8 copies the bytes. The view points into the parser's own memory, which the next
    // parse or the parser's end makes invalid.
    return shownText(QString::fromUtf8(view.data(), int(view.size())));
}

// False means a value of the wrong type, not a missing one; callers that need a value must check
// for an empty result themselves.
bool readString(const simdjson::dom::object& object, std::string_view key, QString& out)
{
    Element value;
    // Callers reuse one variable for several keys, so the value of the previous key must not
    // survive when this one is missing.
    out.clear();
    if (!find(object, key, value))
        return true;
    std::string_view view;
    if (value.get(view))
        return false;
    out = text(view);
    return true;
}

// A missing flag reads as false and still succeeds, so a server without "online" is taken as
// offline.
bool readBool(const simdjson::dom::object& object, std::string_view key, bool& out)
{
    Element value;
    out = false;
    return !find(object, key, value) || !value.get(out);
}

// Accepts a whole number from 0 to INT_MAX however it is written: 12 and 12.0 both give 12, while
// 12.5, -1 and "12" mark the server broken.
bool readLoad(const simdjson::dom::object& object, int& out)
{
    Element value;
    // A server without a reported load is unknown, not idle: it ranks last.
    out = Server::kUnknownLoad;
    if (!find(object, "load", value))
        return true;
    double number = 0;
    if (value.type() == Type::INT64 || value.type() == Type::UINT64 || value.type() == Type::DOUBLE) {
        // The integer types are tried first and the double last. A number too large for int64_t
        // comes through the unsigned branch and is then refused by the range check below.
        int64_t whole = 0;
        uint64_t unsignedWhole = 0;
        if (!value.get(whole))
            number = double(whole);
        else if (!value.get(unsignedWhole))
            number = double(unsignedWhole);
        else
            number = value.get_double().value_unsafe();
    } else {
        return false;
    }
    // The range must be checked before the cast below, as converting a double that does not fit an
    // int is undefined. INT_MAX itself is exact in a double.
    if (!(number >= 0) || number > INT_MAX || std::floor(number) != number)
        return false;
    out = int(number);
    return true;
}

// The UTF-16 unit that the escape at `at` (a backslash, "u" and four hexadecimal digits) stands
// for, or -1 when no such escape is there.
int escapedUnit(const QByteArray& json, int at)
{
    // An escape is six bytes long, and this check also keeps the reads below inside the array when
    // the caller looks past the end for a second half.
    if (at + 6 > json.size() || json.at(at) != '\\' || json.at(at + 1) != 'u')
        return -1;
    const QByteArray digits = json.mid(at + 2, 4);
    if (!std::all_of(digits.cbegin(), digits.cend(), [](char c) { return std::isxdigit(uchar(c)); }))
        return -1;
    return digits.toInt(nullptr, 16);
}

// simdjson refuses the whole document over one escape of half a UTF-16 pair standing alone (a
// string cut inside a pair), where the toolkit's reader takes the half as a character. Each such
// escape becomes that of SUB, the control character for one found invalid, which is dropped with
// the other controls on the way in (shownText); the rest of the list is read as it stands.
// Returns whether any escape was replaced.
bool replaceLoneSurrogateEscapes(QByteArray& json)
{
    static const char kSubstitute[] = "\\u001a";
    bool replaced = false;
    bool inString = false;
    int i = 0;
    // No byte of a multi-byte UTF-8 character is a quote or a backslash.
    while (i < json.size()) {
        const char c = json.at(i);
        if (c == '"') {
            inString = !inString;
            ++i;
        } else if (!inString || c != '\\') {
            ++i;
        } else {
            const int unit = escapedUnit(json, i);
            if (unit < 0) {
                // Any other escape, an escaped quote or backslash among them, is skipped whole.
                i += 2;
            } else if (!QChar::isSurrogate(uint(unit))) {
                i += 6;
            } else if (const int next = escapedUnit(json, i + 6);
                       QChar::isHighSurrogate(uint(unit)) && next >= 0 && QChar::isLowSurrogate(uint(next))) {
                // Both halves are passed at once; stepping by six would bring the loop to the low
                // half, which would then look alone.
                i += 12;
            } else {
                // The substitute is also six bytes long, so the array keeps its size and the scan
                // goes on right behind it. If a high half follows another, the second is examined
                // afresh in the next round.
                json.replace(i, 6, kSubstitute, 6);
                replaced = true;
                i += 6;
            }
        }
    }
    return replaced;
}

// The index is the entry's position in the received JSON array, counted over skipped entries too,
// so that it can be found in the body.
void skipped(const char* what, int index, const QString& reason)
{
    qDebug().noquote() << "NetworkApi: Server list:" << what << index << "skipped:" << reason;
}

// Fills the server as it goes and stops at the first bad key, whose name becomes the reason. After
// false the server is half filled and must be dropped, as readDataCenter does.
bool readServer(const Element& value, Server& server, QString& reason)
{
    simdjson::dom::object object;
    if (value.get(object)) {
        reason = QStringLiteral("not an object");
        return false;
    }
    QString field;
    bool flag = false;
    int load = 0;
    if (!readBool(object, "online", flag)) {
        reason = QStringLiteral("online");
        return false;
    }
    server.setOnline(flag);
    // The address goes into tunnel configurations; only a dotted IPv4 address will do.
    if (!readString(object, "ip", field) || !Utils::isValidIPv4(field)) {
        reason = QStringLiteral("ip");
        return false;
    }
    server.setIp(field);
    if (!readString(object, "ptr", field)) {
        reason = QStringLiteral("ptr");
        return false;
    }
    server.setPtr(field);
    if (!readString(object, "name", field)) {
        reason = QStringLiteral("name");
        return false;
    }
    server.setName(field);
    if (!readLoad(object, load)) {
        reason = QStringLiteral("load");
        return false;
    }
    server.setLoad(load);
    // The key may be missing, which leaves it empty, but a key that is present must be well
    // formed.
    if (!readString(object, "public_key", field) || (!field.isEmpty() && !isWireGuardKey(field))) {
        reason = QStringLiteral("public_key");
        return false;
    }
    server.setPublicKey(field);
    return true;
}

// Stops at the first bad key like readServer, with one difference in reach: a bad field of its own
// refuses the whole data centre, whereas a bad server costs only that server.
bool readDataCenter(const Element& value, DataCenter& dataCenter, QString& reason)
{
    simdjson::dom::object object;
    if (value.get(object)) {
        reason = QStringLiteral("not an object");
        return false;
    }
    QString field;
    // Unlike a server's address, this one may be empty; pingAddresses then returns an empty string
    // in its place.
    if (!readString(object, "ping_address", field) || (!field.isEmpty() && !Utils::isValidIPv4(field))) {
        reason = QStringLiteral("ping_address");
        return false;
    }
    dataCenter.setPingAddress(field);
    if (!readString(object, "slug", field)) {
        reason = QStringLiteral("slug");
        return false;
    }
    dataCenter.setSlug(field);
    if (!readString(object, "city", field)) {
        reason = QStringLiteral("city");
        return false;
    }
    dataCenter.setCity(field);
    QString code;
    QString name;
    // A location without a country cannot be chosen: an empty location means the automatic choice.
    if (!readString(object, "country", code) || !isCountryCode(code) || !readString(object, "country_name", name)) {
        reason = QStringLiteral("country");
        return false;
    }
    QStringList pools;
    Element poolsValue;
    if (find(object, "pools", poolsValue)) {
        simdjson::dom::array array;
        if (poolsValue.get(array)) {
            reason = QStringLiteral("pools");
            return false;
        }
        // One entry that is not a string, null included, refuses the whole data centre.
        for (const Element pool : array) {
            std::string_view view;
            if (pool.get(view)) {
                reason = QStringLiteral("pools");
                return false;
            }
            pools.append(text(view));
        }
    }
    dataCenter.setPools(pools);
    simdjson::dom::array servers;
    Element serversValue;
    if (find(object, "servers", serversValue) && serversValue.get(servers)) {
        reason = QStringLiteral("servers");
        return false;
    }
    // Comes after the last check that can refuse the entry, because setCountry also writes the
    // shared name table. A refused data centre must not change the name shown for a country.
    dataCenter.setCountry(code, name);
    if (!serversValue.is_array())
        return true;
    int index = 0;
    for (const Element entry : servers) {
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

// The load counts here, so a server whose load alone moved is unequal to its former self.
// serverListChanged depends on this to notice such a move.
bool Server::operator==(const Server& other) const
{
    return m_ip == other.m_ip && m_ptr == other.m_ptr && m_name == other.m_name && m_publicKey == other.m_publicKey
           && m_ports == other.m_ports && m_online == other.m_online && m_load == other.m_load
           && m_testServer == other.m_testServer && m_testPorts == other.m_testPorts;
}

// Leaves out the load, so that serverListChanged can recognise a server in two lists while its
// load differs.
bool Server::sameIdentity(const Server& other) const
{
    return m_ip == other.m_ip && m_ptr == other.m_ptr && m_name == other.m_name && m_online == other.m_online
           && m_testServer == other.m_testServer && m_testPorts == other.m_testPorts;
}

// The code is stored in lower case, so "SE" and "se" are one country. Functions that compare
// countryCode() with their argument do not fold it, and must be given lower case.
void DataCenter::setCountry(const QString& code, const QString& name)
{
    m_countryCode = code.toLower();
    m_countryName = name;
    countryTable().insert(m_countryCode, name);
}

// Goes by the start of the slug in either case: "dev1" and "DEV-x" count, "my-dev" does not.
bool DataCenter::isTest() const
{
    return m_slug.startsWith(QLatin1String("dev"), Qt::CaseInsensitive);
}

// Takes the lowest load and draws at random among the servers that share it, which spreads clients
// over equals. With loads 30, 10 and 10 the candidates are indexes 1 and 2. Without servers the
// result is a default Server.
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
    // The upper bound is exclusive, so the draw is a valid index into the candidates.
    const int pick = QRandomGenerator64::system()->bounded(candidates.size());
    return m_servers.at(candidates.at(pick));
}

// The servers are compared in order and with their loads. The country name is not compared, so a
// new name alone does not make two data centres differ.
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
        // Equality covers the servers' loads, so a data centre found unchanged in the current list
        // needs no closer look. The others are paired with their former state by slug.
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
                    // With an old load of 10 and a new one of 40 on the same server, the new entry
                    // is collected, so `changed` carries the loads of `next`.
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

// The list is assigned only at the very end, so a refused body leaves the caller's list as it was.
// The reason may be null and is written only on refusal.
bool parseDataCenterList(const QByteArray& body, DataCenterList& list, QString* reason)
{
    const auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QLatin1String(why);
        return false;
    };
    if (body.isEmpty())
        return refuse("the body is empty");
    // Lists run to thousands of servers: simdjson reads them in a fraction of the time the
    // toolkit's JSON reader needs, which matters on the path to the automatic location.
    simdjson::dom::parser parser;
    Element root;
    // By default simdjson copies the input when it needs padding behind it, so the byte array can
    // be passed as it is.
    simdjson::error_code error = parser.parse(body.constData(), std::size_t(body.size())).get(root);
    QByteArray repaired;
    // The repair runs only after this error, so a good body is neither copied nor scanned. If
    // nothing was replaced, the error stands and the body is refused below.
    if (error == simdjson::STRING_ERROR) {
        repaired = body;
        if (replaceLoneSurrogateEscapes(repaired))
            error = parser.parse(repaired.constData(), std::size_t(repaired.size())).get(root);
    }
    if (error)
        return refuse("the body is not JSON");
    simdjson::dom::object object;
    bool success = false;
    // The order matters: "success" is looked up only once the root is known to be an object. A
    // missing flag, one of another type and false are all refused.
    if (root.get(object) || object["success"].get(success) || !success)
        return refuse("\"success\" is not true");
    simdjson::dom::array entries;
    if (object["datacenters"].get(entries))
        return refuse("\"datacenters\" is not a list");
    DataCenterList parsed;
    parsed.reserve(int(entries.size()));
    int index = 0;
    for (const Element entry : entries) {
        DataCenter dataCenter;
        QString why;
        // An entry that reads well but has no servers is dropped without a log line.
        if (!readDataCenter(entry, dataCenter, why))
            skipped("data centre", index, why);
        else if (dataCenter.hasServers())
            parsed.append(dataCenter);
        ++index;
    }
    // A list without a server to connect to is no list to replace the held one with.
    if (parsed.isEmpty())
        return refuse("no data centre has a usable server");
    list = parsed;
    return true;
}

// Each country appears once however many of its data centres match, in order of code.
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

// Sorted by name, so the positions do not match those of countryCodes. With ch, de and se the
// names come as Germany, Sweden, Switzerland; countryCodesByName gives the codes in that same
// order: de, se, ch.
QStringList countryNames(const DataCenterList& list, const QString& slugFilter)
{
    QStringList names;
    const QStringList codes = countryCodes(list, slugFilter);
    for (const QString& code : codes)
        names.append(countryName(code));
    std::sort(names.begin(), names.end());
    return names;
}

QStringList countryCodesByName(const DataCenterList& list, const QString& slugFilter)
{
    QStringList codes = countryCodes(list, slugFilter);
    // Countries with equal names keep the code order from countryCodes, so the result is the same
    // on every call.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const QString& a, const QString& b) { return countryName(a) < countryName(b); });
    return codes;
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

// Test data centres are left out even when the slug filter matches them. The order of the list is
// kept.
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

// The name must match exactly, and the first match wins. An unknown name gives a default Server,
// so the caller has to check what it got.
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

// Returns the servers of the first data centre that matches both; those of a second one in the
// same city are not added.
QList<Server> serversOf(const DataCenterList& list, const QString& code, const QString& city)
{
    for (const DataCenter& dataCenter : list) {
        if (dataCenter.countryCode() == code && dataCenter.city() == city)
            return dataCenter.servers();
    }
    return {};
}

// One address per data centre in list order, empty ones included, so an index here is also the
// index into the list.
QStringList pingAddresses(const DataCenterList& list)
{
    QStringList addresses;
    addresses.reserve(list.size());
    for (const DataCenter& dataCenter : list)
        addresses.append(dataCenter.pingAddress());
    return addresses;
}

namespace {

// The pointer leads into the caller's list and holds only while that list lives unchanged. The two
// callers below copy a string out of it at once.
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

// An unknown code gives an empty string.
QString countryName(const QString& code)
{
    return countryTable().value(code.toLower());
}

QString countryCode(const QString& name)
{
    const QMap<QString, QString>& table = countryTable();
    // The table is keyed by code, so this is a linear search with an exact, case-sensitive
    // comparison. If two codes share a name, the alphabetically first code is returned.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return QString();
}

QString flagSource(const QString& code)
{
    // Resource paths are case-sensitive, hence the folding: "SE" gives
    // qrc:/resources/flags/se.png.
    return QStringLiteral("qrc:/resources/flags/%1.png").arg(code.toLower());
}

} // namespace Vaxon
