#include "vaxo/usersettings.h"

#include "vaxo/credentialstore.h"
#include "vaxo/deployment.h"

#include <QDebug>

namespace Vaxon {
namespace Vaxo {

UserSettings::UserSettings()
    : QSettings(QString::fromLatin1(Deployment::kOrganization), QString::fromLatin1(Deployment::kApplication))
    , m_keychainAccount(Deployment::webSiteAddress())
{
    connect(this, &UserSettings::userChanged, this, &UserSettings::saveUser, Qt::DirectConnection);
    load();
}

UserSettings::~UserSettings()
{
    saveUser();
}

void UserSettings::load()
{
    const QString legacy = contains(m_settingsKey) ? value(m_settingsKey).toString() : QString();
    if (legacy.isEmpty()) {
        // An unavailable store leaves the text empty (the user logs in by hand) and writes
        // nothing, so the stored credentials stay as they are.
        const CredentialStore::ReadResult stored = CredentialStore::read(m_keychainService, m_keychainAccount);
        m_user = stored.text;
        if (stored.status == CredentialStore::Status::Unavailable)
            qWarning().noquote() << QStringLiteral("UserSettings: The credential store is not available; the stored "
                                                   "credentials are kept as they are");
    } else {
        m_user = legacy;
        if (CredentialStore::write(m_keychainService, m_keychainAccount, legacy)) {
            // Removed, not just emptied: the password must not stay in the file.
            remove(m_settingsKey);
            sync();
            qDebug().noquote() << QStringLiteral("UserSettings: user data moved to keychain storage");
        }
    }
    m_loaded = true;
}

void UserSettings::setUser(const QString& text)
{
    if (text == m_user)
        return;
    m_user = text;
    m_dirty = true;
    emit userChanged(m_user);
}

void UserSettings::saveUser()
{
    if (!m_dirty)
        return;
    if (CredentialStore::write(m_keychainService, m_keychainAccount, m_user)) {
        m_dirty = false;
        return;
    }
    qWarning().noquote() << QStringLiteral("UserSettings: The credentials could not be stored in the credential "
                                           "store; they are kept for this run only");
}

} // namespace Vaxo
} // namespace Vaxon
