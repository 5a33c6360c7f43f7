/*
 * Turns the data-centre list into flat rows for a Qt view, either location choices or city headers
 * followed by their servers. New lists arrive in setDataCenters(), which keeps the present rows,
 * patches their load texts or hands over to rebuild(), depending on what changed. rebuild() makes
 * the rows from the stored list, the connection type and the slug filter, so these must be set
 * before it runs. Ping results come separately through onPingFinished(); they outlive a rebuild,
 * and dataCenterLabel() writes them into the city headers.
 */
#include "app/datacenterlistmodel.h"

#include <QDebug>

#include <algorithm>

namespace Vaxon {

namespace {

constexpr int kLocationModel = 0;
constexpr int kPublicIpv4Connection = 1;

} // namespace

DataCenterListModel::DataCenterListModel(int type, QObject* parent) : QAbstractListModel(parent), m_type(type)
{
    // Until the first rebuild the model holds this single row. It is marked as a root but has no
    // key, so updateServers() and onPingFinished() both pass over it.
    Row placeholder;
    placeholder.featuredText = tr("Updating...");
    placeholder.textDescription = placeholder.featuredText;
    placeholder.dataCenterRoot = true;
    m_rows.append(placeholder);
}

int DataCenterListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant DataCenterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case TextDescriptionRole:
        return row.textDescription;
    case CountryCodeRole:
        return row.countryCode;
    case CountryFlagSourceRole:
        return row.countryFlagSource;
    case DataCenterRootItemRole:
        return row.dataCenterRoot;
    case OnlineRole:
        return row.online;
    case ItemCanBeSelectedRole:
        // Administrators may select offline servers too. Headers and location choices keep the
        // default online = true and so report selectable; validateIndex() is what steps from a
        // header to the row below.
        return m_administrator || row.online;
    default:
        return {};
    }
}

QHash<int, QByteArray> DataCenterListModel::roleNames() const
{
    return { { IdRole, "id" },
             { TextDescriptionRole, "textDescription" },
             { CountryCodeRole, "countryCode" },
             { CountryFlagSourceRole, "countryFlagSource" },
             { DataCenterRootItemRole, "dataCenterRootItem" },
             { OnlineRole, "online" },
             { ItemCanBeSelectedRole, "itemCanBeSelected" } };
}

bool DataCenterListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || m_rows.isEmpty() || count < 1 || row < 0 || row >= m_rows.size())
        return false;
    // A count reaching past the end is cut off: with 5 rows, row 3 and count 10 give last = 4, so
    // rows 3 and 4 go. The ids of the remaining rows are not renumbered.
    const int last = std::min(row + count, int(m_rows.size())) - 1;
    beginRemoveRows(QModelIndex(), row, last);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + last + 1);
    endRemoveRows();
    return true;
}

QString DataCenterListModel::currentCountryFlagSource(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).countryFlagSource : QString();
}

QString DataCenterListModel::featuredText(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).featuredText : QString();
}

QString DataCenterListModel::userData(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).countryCode : QString();
}

Server DataCenterListModel::server(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).server : Server();
}

// Returns the first match, or 0 for an empty or unknown text, so a caller cannot tell "not found"
// from a match in row 0. Header texts include the ping, so a text saved before onPingFinished()
// may no longer match.
int DataCenterListModel::indexFromFeaturedText(const QString& text) const
{
    if (text.isEmpty())
        return 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).featuredText.isEmpty() && m_rows.at(i).featuredText == text)
            return i;
    }
    return 0;
}

// Many rows can share one country code; the first wins, which in the server list is the header of
// the country's first city. An unknown code gives 0.
int DataCenterListModel::indexFromUserData(const QString& code) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).countryCode == code)
            return i;
    }
    return 0;
}

// Moves a selection off a header to the row below it. The fallback is 1 because in a filled server
// list row 0 is a header and row 1 follows it.
int DataCenterListModel::validateIndex(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return 1;
    if (!m_rows.at(row).dataCenterRoot)
        return row;
    return row + 1 < m_rows.size() ? row + 1 : 1;
}

void DataCenterListModel::changeConnectionType(int type)
{
    m_connectionType = type;
    rebuild();
}

// The slug restricts the rows only for the Public IPv4 connection type. Otherwise the result is
// empty, which matchesSlug() accepts for every data centre.
QString DataCenterListModel::activeFilter() const
{
    return m_connectionType == kPublicIpv4Connection ? m_filterSlug : QString();
}

void DataCenterListModel::setDataCenters(const DataCenterList& list, bool administrator, const QString& publicIpv4Slug)
{
    // Compared as it would be kept: test locations that this account never sees are no change.
    const DataCenterList kept = administrator ? list : visibleDataCenters(list);
    QList<Server> changed;
    const bool unchanged = DataCenter::serverListChanged(m_dataCenters, kept, changed);
    // Another account (other rights, another Public IPv4 location) needs other rows, even for
    // the same list.
    const bool sameAccount = administrator == m_administrator && publicIpv4Slug == m_filterSlug;
    // serverListChanged() returns true when nothing changed. False with an empty `changed` means
    // the structure differs; false with entries means only loads moved.
    const bool structural = !unchanged && changed.isEmpty();
    if (!structural && sameAccount) {
        // Server rows show loads, so a load change patches the affected rows in place and spares
        // the views a model reset.
        if (m_type != kLocationModel) {
            m_dataCenters = kept;
            if (!changed.isEmpty())
                updateServers(changed);
            return;
        }
        const QStringList countries = countryCodesByName(kept, activeFilter());
        // Location rows depend only on the countries, so equal codes and names mean the rows can
        // stay. Names are compared as well because the row texts contain them. With fewer than two
        // countries the rows are always rebuilt.
        if (countries.size() > 1 && countries == m_lastCountries
            && countryNames(kept, activeFilter()) == m_lastCountryNames) {
            m_dataCenters = kept;
            return;
        }
    }
    // All three are stored before rebuild(), which reads them through activeFilter() and
    // m_dataCenters.
    m_filterSlug = publicIpv4Slug;
    m_administrator = administrator;
    m_dataCenters = kept;
    rebuild();
}

void DataCenterListModel::rebuild()
{
    qDebug().noquote() << QStringLiteral("%1: Request to update").arg(objectName());
    const QString filter = activeFilter();
    // Told apart by code: two countries of one name are two rows.
    const QStringList countries = countryCodesByName(m_dataCenters, filter);
    QList<Row> rows;
    if (m_type == kLocationModel) {
        if (m_connectionType != kPublicIpv4Connection) {
            Row row;
            row.featuredText = tr("Choose the best server automatically");
            // "auto" and "manual" stand where other rows hold a country code, so userData() and
            // indexFromUserData() work on these choices as well.
            row.countryCode = QStringLiteral("auto");
            rows.append(row);
        }
        for (const QString& code : countries) {
            Row row;
            row.featuredText = tr("Choose the best server in %1").arg(countryName(code));
            row.countryCode = code;
            row.countryFlagSource = flagSource(row.countryCode);
            rows.append(row);
        }
        Row manual;
        manual.featuredText = tr("Choose server manually");
        manual.countryCode = QStringLiteral("manual");
        rows.append(manual);
    } else {
        for (const QString& code : countries) {
            QStringList cities = citiesInCountry(m_dataCenters, code, filter);
            // Several data centres may lie in one city; they share one header, and the loop below
            // gathers the servers of all of them under it.
            cities.removeDuplicates();
            for (const QString& city : qAsConst(cities)) {
                Row head;
                head.key = city;
                head.featuredText = dataCenterLabel(code, city);
                head.countryCode = code;
                head.countryFlagSource = flagSource(code);
                head.dataCenterRoot = true;
                rows.append(head);
                for (const DataCenter& dataCenter : qAsConst(m_dataCenters)) {
                    if (dataCenter.countryCode() != code || dataCenter.city() != city || !dataCenter.matchesSlug(filter))
                        continue;
                    for (const Server& server : dataCenter.serverList()) {
                        Row row;
                        row.key = city;
                        row.featuredText = server.name();
                        row.textDescription = serverDescription(server);
                        row.countryCode = code;
                        row.countryFlagSource = head.countryFlagSource;
                        row.online = server.online();
                        row.server = server;
                        rows.append(row);
                    }
                }
            }
        }
    }
    qint64 id = 0;
    for (Row& row : rows) {
        // Ids equal the row positions at build time, so the same server can get another id after
        // the next rebuild.
        row.id = id++;
        if (row.textDescription.isEmpty())
            row.textDescription = row.featuredText;
    }

    // The rows are prepared in a local list and swapped in between the reset calls, so views never
    // see a half-built model. The country lists are stored with them, as setDataCenters() compares
    // against what these rows were built from.
    beginResetModel();
    m_rows = rows;
    m_lastCountries = countries;
    m_lastCountryNames = countryNames(m_dataCenters, filter);
    endResetModel();

    // Signals follow the reset, so receivers can already read the new rows. modelInitialized is
    // held back while the list is empty, but is sent again on each later rebuild with data.
    m_modelEnabled = true;
    emit modelEnabledChanged(true);
    emit modelUpdated();
    if (!m_dataCenters.isEmpty())
        emit modelInitialized();
}

QString DataCenterListModel::dataCenterLabel(const QString& code, const QString& city) const
{
    // The first data centre of the city with a recorded ping supplies the figure, for example
    // "Stockholm, Sweden (12 ms)". ping() returns -1 for none, so 0 ms is still shown.
    QString label = QStringLiteral("%1, %2").arg(city, countryName(code));
    for (const DataCenter& dataCenter : m_dataCenters) {
        if (dataCenter.countryCode() != code || dataCenter.city() != city)
            continue;
        const int milliseconds = ping(dataCenter.pingAddress());
        if (milliseconds >= 0) {
            label += QLatin1Char(' ') + tr("(%1 ms)").arg(milliseconds);
            break;
        }
    }
    return label;
}

// Shortens the name to the part before the first hyphen, except for names starting with "DEV":
// "se-sto-001" at load 12 becomes "se - 12% load". simplified() removes the trailing space, so the
// format string supplies the only gap.
QString DataCenterListModel::serverDescription(const Server& server)
{
    QString text = server.name();
    if (!text.startsWith(QLatin1String("DEV")))
        text = text.section(QLatin1Char('-'), 0, 0) + QStringLiteral(" - ");
    text = text.simplified();
    if (server.online())
        return tr("%1 %2% load").arg(text, QString::number(server.load()));
    return tr("%1 OFFLINE").arg(text);
}

void DataCenterListModel::updateServers(const QList<Server>& changed)
{
    for (const Server& server : changed) {
        for (int i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            // sameIdentity() ignores the load, which is why a row holding the old load still
            // matches the updated server.
            if (row.dataCenterRoot || !row.server.sameIdentity(server))
                continue;
            row.textDescription = serverDescription(server);
            const QModelIndex at = index(i);
            emit dataChanged(at, at);
        }
    }
}

int DataCenterListModel::ping(const QString& address) const
{
    for (const Ping& entry : m_pings) {
        if (entry.address == address)
            return int(entry.milliseconds);
    }
    return -1;
}

QString DataCenterListModel::firstPingAddress() const
{
    if (m_pings.isEmpty()) {
        qDebug() << "DataCenterListModel: Pings are not valid (waiting for data)";
        return QString();
    }
    return m_pings.first().address;
}

void DataCenterListModel::onPingFinished(const QStringList& results)
{
    // Each call replaces all earlier results. Entries have the form address:milliseconds; one
    // without a colon, with nothing before it or without a valid unsigned number after it is
    // skipped. The order is kept, since the first accepted entry counts as the best.
    m_pings.clear();
    for (const QString& entry : results) {
        // At the last colon, so that an IPv6 address stays whole.
        const int colon = entry.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        bool ok = false;
        const uint milliseconds = entry.mid(colon + 1).toUInt(&ok);
        if (!ok)
            continue;
        m_pings.append({ entry.left(colon), milliseconds });
    }

    const QString best = firstPingAddress();
    if (!best.isEmpty()) {
        QString where;
        for (const DataCenter& dataCenter : qAsConst(m_dataCenters)) {
            if (dataCenter.pingAddress() == best) {
                where = dataCenter.city();
                break;
            }
        }
        qDebug().noquote() << QStringLiteral("DataCenterListModel: Best datacenter in %1, ip: %2").arg(where, best);
    }

    for (int i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        // Only city headers carry a key and the root flag, and only their labels show a ping. They
        // are rewritten in place, so no reset is needed.
        if (!row.dataCenterRoot || row.key.isEmpty())
            continue;
        row.featuredText = dataCenterLabel(row.countryCode, row.key);
        row.textDescription = row.featuredText;
        const QModelIndex at = index(i);
        emit dataChanged(at, at);
    }
    emit pingUpdated();
}

} // namespace Vaxon
