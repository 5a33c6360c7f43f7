#pragma once

#include "app/datacenter.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace Vaxon {

// The rows the pages show for the server list. Type 0 lists the location choices (automatic,
// best server in a country, manual); type 1 every data centre with its servers, and keeps the
// data centres' ping results, from which the best data centre is chosen.
class DataCenterListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool modelEnabled READ modelEnabled NOTIFY modelEnabledChanged)
public:
    enum Roles {
        IdRole = Qt::UserRole,       // 256
        TextDescriptionRole,         // 257
        CountryCodeRole,             // 258
        CountryFlagSourceRole,       // 259
        DataCenterRootItemRole,      // 260
        OnlineRole,                  // 261
        ItemCanBeSelectedRole,       // 262
    };

    struct Ping {
        QString address;
        uint milliseconds = 0;
    };

    explicit DataCenterListModel(int type, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    Q_INVOKABLE QString currentCountryFlagSource(int row) const;
    Q_INVOKABLE QString featuredText(int row) const;
    Q_INVOKABLE QString userData(int row) const;
    Q_INVOKABLE int indexFromFeaturedText(const QString& text) const;
    Q_INVOKABLE int indexFromUserData(const QString& code) const;
    Q_INVOKABLE int validateIndex(int row) const;
    Q_INVOKABLE void changeConnectionType(int type);

    void setDataCenters(const DataCenterList& list, bool administrator, const QString& publicIpv4Slug);

    bool modelEnabled() const { return m_modelEnabled; }
    int type() const { return m_type; }
    int connectionType() const { return m_connectionType; }
    // The recorded ping of a data centre's ping address, -1 when there is none.
    int ping(const QString& address) const;
    // The address of the first ping result, "" (after a log line) when there is none.
    QString firstPingAddress() const;
    bool hasPings() const { return !m_pings.isEmpty(); }
    QString filterSlug() const { return m_filterSlug; }
    // The server a server row stands for; an empty server for other rows.
    Server server(int row) const;

public slots:
    void onPingFinished(const QStringList& results);

signals:
    void modelInitialized();
    void modelEnabledChanged(bool enabled);
    void modelUpdated();
    void pingUpdated();

private:
    struct Row {
        qint64 id = 0;
        QString key;
        QString featuredText;
        QString textDescription;
        QString countryCode;
        QString countryFlagSource;
        bool dataCenterRoot = false;
        bool online = true;
        Server server;
    };

    void rebuild();
    QString activeFilter() const;
    QString dataCenterLabel(const QString& code, const QString& city) const;
    static QString serverDescription(const Server& server);
    void updateServers(const QList<Server>& changed);

    const int m_type;
    QList<Row> m_rows;
    bool m_modelEnabled = false;
    QString m_filterSlug;
    int m_connectionType = 0;
    bool m_administrator = false;
    DataCenterList m_dataCenters;
    // The countries of the last build: their codes in row order, and their names.
    QStringList m_lastCountries;
    QStringList m_lastCountryNames;
    QList<Ping> m_pings;
};

} // namespace Vaxon
