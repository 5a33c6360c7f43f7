/*
 * Supplies the rows of the add-on choice. The model starts with one invalid row, shown as
 * "Updating...", and setAddons replaces it with valid rows once it gets a map that differs from
 * the last. userData and indexFromUserData translate between a row and its add-on number and pass
 * over invalid rows.
 */
#include "app/addonlistmodel.h"

#include "app/userinfo.h"

#include <QDebug>
#include <QSslSocket>
#include <QStringList>

#include <algorithm>

namespace Vaxon {

AddonListModel::AddonListModel(QObject* parent) : QAbstractListModel(parent)
{
    m_rows.append(Row { 0, false });
}

int AddonListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant AddonListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    return row.valid ? UserInfo::addonName(row.addon) : tr("Updating...");
}

QHash<int, QByteArray> AddonListModel::roleNames() const
{
    return { { Qt::DisplayRole, "textDescription" } };
}

bool AddonListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || m_rows.isEmpty() || count < 1 || row < 0 || row >= m_rows.size())
        return false;
    // A count past the end is cut to the rows there are: with 3 rows, row 1 and count 5 give last
    // = 2.
    const int last = std::min(row + count, int(m_rows.size())) - 1;
    beginRemoveRows(QModelIndex(), row, last);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + last + 1);
    endRemoveRows();
    return true;
}

int AddonListModel::userData(int row) const
{
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).valid)
        return -1;
    return m_rows.at(row).addon;
}

int AddonListModel::indexFromUserData(int addon) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).valid && m_rows.at(i).addon == addon)
            return i;
    }
    // An add-on without a row falls back to the first one, so the caller gets no sign that it was
    // missing.
    return 0;
}

void AddonListModel::setAddons(const QMap<int, bool>& addons)
{
    // m_addons starts empty, so a first call with an empty map also ends here and the
    // "Updating..." row stays.
    if (addons == m_addons)
        return;
    qDebug() << "AddonListModel: Request to update";
    removeRows(0, m_rows.size());
    QList<Row> rows;
    for (auto it = addons.constBegin(); it != addons.constEnd(); ++it) {
        // Key 0 is kept whatever its flag, the others only when active: { 0: false, 1: true, 2:
        // false } gives rows for 0 and 1.
        if (it.key() == 0 || it.value())
            rows.append(Row { it.key(), true });
    }
    if (!rows.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, rows.size() - 1);
        m_rows = rows;
        endInsertRows();
    }
    m_modelEnabled = true;
    emit modelEnabledChanged(true);
    emit modelUpdated();
    m_addons = addons;
}

QString AddonListModel::componentVersions()
{
    // The versions this build really uses: Debian's Qt, the OpenSSL that Qt was built against,
    // and the OpenVPN found when the program was configured.
    const QString openSsl = QSslSocket::sslLibraryBuildVersionString().section(QLatin1Char(' '), 1, 1);
    const QList<QPair<QString, QString>> components = {
        { QStringLiteral("Qt"), QStringLiteral(QT_VERSION_STR) },
        { QStringLiteral("OpenSSL"), openSsl },
        { QStringLiteral("OpenVPN"), QStringLiteral(VAXO_OPENVPN_VERSION) },
    };
    QStringList parts;
    for (const auto& component : components)
        parts << QStringLiteral("%1 %2").arg(component.first, component.second);
    return parts.join(QStringLiteral(", "));
}

} // namespace Vaxon
