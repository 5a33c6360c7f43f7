#pragma once

#include <QSettings>
#include <QString>

namespace Vaxon {
namespace Vaxo {

// The account's user name and password between runs, as one compact JSON text
// ({"username":...,"password":...}) kept in the system credential store, never in the
// settings file. Moves credentials that earlier versions left in the settings file.
class UserSettings : public QSettings
{
    Q_OBJECT
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)

public:
    UserSettings();
    ~UserSettings() override;

    QString user() const { return m_user; }
    void setUser(const QString& text);
    bool isLoaded() const { return m_loaded; }
    // The credentials changed since they were last stored.
    bool isDirty() const { return m_dirty; }

signals:
    void userChanged(QString user);

public slots:
    void saveUser();

private:
    void load();

    QString m_user;
    const QString m_settingsKey = QStringLiteral("user");
    const QString m_keychainAccount;
    const QString m_keychainService = QStringLiteral("VAXO");
    bool m_dirty = false;
    bool m_loaded = false;
};

} // namespace Vaxo
} // namespace Vaxon
