#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QString>

namespace Vaxon {

// The account's add-ons for the add-on choice on the settings page: "No add-on" always, and
// each add-on that is active on the account.
class AddonListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool modelEnabled READ modelEnabled NOTIFY modelEnabledChanged)
public:
    explicit AddonListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The row's add-on (0 none, 1 Public IPv4, 2 Multihop); -1 for an invalid or missing row.
    Q_INVOKABLE int userData(int row) const;
    Q_INVOKABLE int indexFromUserData(int addon) const;

    // add-on -> active on the account.
    void setAddons(const QMap<int, bool>& addons);
    bool modelEnabled() const { return m_modelEnabled; }

    // The versions of the main components this program was built with, for the log.
    static QString componentVersions();

signals:
    void modelEnabledChanged(bool enabled);
    void modelUpdated();

private:
    struct Row {
        int addon = 0;
        bool valid = false;
    };

    QList<Row> m_rows;
    bool m_modelEnabled = false;
    QMap<int, bool> m_addons;
};

} // namespace Vaxon
