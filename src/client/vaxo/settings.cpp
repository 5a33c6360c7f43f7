/*
 * Keeps the client's settings in members and mirrors them to the settings file, with the WireGuard
 * private key going to the credential store instead. The constructor links change signals to save
 * slots and then runs load, which fills the members without emitting change signals. From then on
 * a setter changes a member and emits, and for the linked keys the save slot writes the value
 * before the setter returns. The private key follows its own path, which tracks whether the store
 * has answered, so that a silent store is not mistaken for an empty one.
 */
#include "vaxo/settings.h"

#include "vaxo/credentialstore.h"
#include "vaxo/deployment.h"

#include "utils/utils.h"

#include "platform/tray_host.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace Vaxon {
namespace Vaxo {

namespace {

// Service and account name together find the entry in the store; with either text changed, a key
// stored earlier would no longer be found.
const QString kCredentialService = QStringLiteral("VAXO");
// The private key's own entry beside the account credentials.
const QString kPrivKeyAccount = QStringLiteral("wg_priv");

// These texts are the keys in the settings file. Renaming one makes load miss the stored value and
// fall back to the default.
const QString kShutWall = QStringLiteral("shutWall");
const QString kConnectOnStartup = QStringLiteral("connectOnStartup");
const QString kVerboseConnectionMessage = QStringLiteral("verboseConnectionMessage");
const QString kRunClientInTray = QStringLiteral("runClientInTray");
const QString kTcp = QStringLiteral("tcp");
const QString kWinTun = QStringLiteral("winTun");
const QString kLaunchOnStartup = QStringLiteral("launchOnStartup");
const QString kEnableNotifications = QStringLiteral("enableNotifications");
const QString kEnableBetaUpdates = QStringLiteral("enableBetaUpdates");
const QString kLocation = QStringLiteral("location");
const QString kServerName = QStringLiteral("serverName");
const QString kAddon = QStringLiteral("addon");
const QString kConnectionFeedbackTimestamp = QStringLiteral("connectionFeedbackTimestamp");
const QString kEncryption = QStringLiteral("encryption");
const QString kEncryptionDefault = QStringLiteral("encryptionDefault");
const QString kSendLogs = QStringLiteral("sendLogs");
const QString kWireguardUse = QStringLiteral("wg_use");
// Read and removed by loadWireguardPrivKey only; no save slot writes the private key under it.
const QString kWireguardPriv = QStringLiteral("wg_priv");
const QString kWireguardPub = QStringLiteral("wg_pub");
const QString kWireguardId = QStringLiteral("wg_id");
const QString kWireguardIPv4 = QStringLiteral("wg_ipv4");
const QString kWireguardIPv6 = QStringLiteral("wg_ipv6");
const QString kWireguardUpdateTime = QStringLiteral("wg_update_time");
const QString kWireguardUpdatePeriod = QStringLiteral("wg_update_period");

// Stands for the update time when none is stored: a valid date far in the past, not a null
// QDateTime, so comparisons and arithmetic on it work.
QDateTime epoch()
{
    return QDateTime::fromMSecsSinceEpoch(0);
}

bool defaultTrayProbe()
{
    // The toolkit's tray check needs a GUI application; a console run has no tray.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // The toolkit asks a tray host over a new bus connection each time, some milliseconds on the
    // way of every connect (its log banner reads the tray setting). A host registered on the
    // session bus is asked about over the connection the program has; without one the toolkit
    // still decides (an X tray, say).
    if (platform::statusNotifierHostRegistered().value_or(false))
        return true;
    // Reached both when no host is registered and when the bus gave no answer, because
    // value_or(false) folds the two into one.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Process-wide last answer of the regen-test switch.
bool g_regenTest = false;

} // namespace

// The base class picks the settings file from the organization and application names. An empty
// probe is replaced here because calling an empty std::function throws, and isSystemTrayAvailable
// calls the probe without a check.
Settings::Settings(TrayProbe trayProbe)
    : QSettings(QString::fromLatin1(Deployment::kOrganization), QString::fromLatin1(Deployment::kApplication))
    , m_wireguardUpdateTime(epoch())
    , m_trayProbe(trayProbe ? std::move(trayProbe) : TrayProbe(defaultTrayProbe))
{
    // The signals spell the type by this alias, and Qt needs the name registered to carry such an
    // argument through a queued connection.
    qRegisterMetaType<uint32_t>("uint32_t");

    // Direct links write the value inside the emit. Qt calls slots in the order they were
    // connected, so a listener that connects later and directly finds the value already saved.
    connect(this, &Settings::shutWallChanged, this, &Settings::saveShutWall, Qt::DirectConnection);
    connect(this, &Settings::connectOnStartupChanged, this, &Settings::saveConnectOnStartup, Qt::DirectConnection);
    connect(this, &Settings::verboseConnectionMessageChanged, this, &Settings::saveVerboseConnectionMessage,
            Qt::DirectConnection);
    connect(this, &Settings::runClientInTrayChanged, this, &Settings::saveRunClientInTray, Qt::DirectConnection);
    connect(this, &Settings::tcpChanged, this, &Settings::saveTcp, Qt::DirectConnection);
    connect(this, &Settings::launchOnStartupChanged, this, &Settings::saveLaunchOnStartup, Qt::DirectConnection);
    connect(this, &Settings::locationChanged, this, &Settings::saveLocation, Qt::DirectConnection);
    connect(this, &Settings::serverNameChanged, this, &Settings::saveServerName, Qt::DirectConnection);
    connect(this, &Settings::addonChanged, this, &Settings::saveAddon, Qt::DirectConnection);
    connect(this, &Settings::connectionFeedbackTimestampChanged, this, &Settings::saveConnectionFeedbackTimestamp,
            Qt::DirectConnection);
    connect(this, &Settings::encryptionChanged, this, &Settings::saveEncryption, Qt::DirectConnection);
    connect(this, &Settings::encryptionDefaultChanged, this, &Settings::saveEncryptionDefault, Qt::DirectConnection);
    connect(this, &Settings::sendLogsChanged, this, &Settings::saveSendLogs, Qt::DirectConnection);
    connect(this, &Settings::wireguardUseChanged, this, &Settings::saveWireguardUse, Qt::DirectConnection);
    // The one link here whose slot writes to the credential store and not to the settings file.
    connect(this, &Settings::wireguardPrivChanged, this, &Settings::saveWireguardPriv, Qt::DirectConnection);
    connect(this, &Settings::wireguardPubChanged, this, &Settings::saveWireguardPub, Qt::DirectConnection);
    connect(this, &Settings::wireguardIdChanged, this, &Settings::saveWireguardId, Qt::DirectConnection);
    connect(this, &Settings::wireguardIPv4Changed, this, &Settings::saveWireguardIPv4, Qt::DirectConnection);
    connect(this, &Settings::wireguardIPv6Changed, this, &Settings::saveWireguardIPv6, Qt::DirectConnection);
    connect(this, &Settings::wireguardUpdateTimeChanged, this, &Settings::saveWireguardUpdateTime,
            Qt::DirectConnection);
    connect(this, &Settings::wireguardUpdatePeriodChanged, this, &Settings::saveWireguardUpdatePeriod,
            Qt::DirectConnection);
    connect(this, &Settings::winTunChanged, this, &Settings::saveWinTun, Qt::DirectConnection);
    // enableNotifications and enableBetaUpdates are written by save only.

    load();
}

// The members and the QSettings base are still alive in this body, so a full save works here; it
// also writes the keys that have no save slot linked.
Settings::~Settings()
{
    save();
}

// The answer is not cached, so it can differ from one call to the next, and with it the result of
// runClientInTray.
bool Settings::isSystemTrayAvailable() const
{
    return m_trayProbe();
}

// Looks for the file on each call and emits when the answer differs from the last one in the
// process, which Settings objects share. The flag starts as false, so a file that exists at the
// first call already counts as a change.
bool Settings::wireguardRegenTest() const
{
    const bool exists = QFileInfo::exists(QDir(Utils::appDataLocation()).filePath(QStringLiteral("regen-test")));
    if (exists != g_regenTest) {
        // Updated before the emit, so a listener that reads the property again finds no difference
        // and does not set off a second signal.
        g_regenTest = exists;
        emit const_cast<Settings*>(this)->wireguardRegenTestChanged(exists);
    }
    return exists;
}

// The default flag wins over the stored choice: with it set, encryption 1 gives CHACHA20-POLY1305;
// with it cleared, the same 1 gives AES-256-GCM.
QString Settings::encryptionName() const
{
    if (m_encryptionDefault)
        return QStringLiteral("CHACHA20-POLY1305");
    switch (m_encryption) {
    case Aes128Gcm:
        return QStringLiteral("AES-128-GCM");
    case Aes256Gcm:
        return QStringLiteral("AES-256-GCM");
    case Chacha20Poly1305:
        return QStringLiteral("CHACHA20-POLY1305");
    // Neither setEncryption nor load checks the range, so a stored 7, for example, ends here.
    default:
        return QStringLiteral("Unknown");
    }
}

bool Settings::isStrongestEncryption() const
{
    return m_encryption == Aes256Gcm;
}

// An empty location, the default when nothing is stored, means the same as "auto".
bool Settings::isAutoLocation() const
{
    return m_location.isEmpty() || m_location == QLatin1String("auto");
}

bool Settings::isManualLocation() const
{
    return m_location == QLatin1String("manual");
}

// Tests the length only. "auto" has four characters and "manual" six, so neither is taken for a
// country; a text of another length, such as "abc", matches none of the three location checks.
bool Settings::isCountryLocation() const
{
    return m_location.size() == 2;
}

// Asks the store again only while it has not answered and no key is in memory. A status other than
// Unavailable ends the retries, even if the text is empty. No signal is emitted, since the key was
// merely fetched late and not changed.
QString Settings::wireguardPrivKey() const
{
    if (!m_storedPrivKnown && m_wireguardPriv.isEmpty()) {
        const CredentialStore::ReadResult stored = CredentialStore::read(kCredentialService, kPrivKeyAccount);
        if (stored.status != CredentialStore::Status::Unavailable) {
            m_storedPrivKnown = true;
            // Recorded together with the key in memory, so the next save sees equal texts and
            // writes nothing.
            m_storedPriv = stored.text;
            m_wireguardPriv = stored.text;
        }
    }
    return m_wireguardPriv;
}

// ---- setters -------------------------------------------------------------------------------

namespace {

// Stores a different value; tells whether it changed.
template <typename T>
bool assign(T& member, const T& value)
{
    // Stopping on an equal value spares a disk write and keeps a two-way binding between a page
    // and a setting from echoing back and forth.
    if (value == member)
        return false;
    member = value;
    return true;
}

} // namespace

// This setter and the simple ones below share one order: store first, then emit. Save slots
// without a parameter read the member, so emitting first would write the old value.
void Settings::setShutWall(bool value)
{
    if (assign(m_shutWall, value))
        emit shutWallChanged(m_shutWall);
}

void Settings::setConnectOnStartup(bool value)
{
    if (assign(m_connectOnStartup, value))
        emit connectOnStartupChanged(m_connectOnStartup);
}

void Settings::setVerboseConnectionMessage(bool value)
{
    if (assign(m_verboseConnectionMessage, value))
        emit verboseConnectionMessageChanged(m_verboseConnectionMessage);
}

void Settings::setRunClientInTray(bool value)
{
    if (assign(m_runClientInTray, value))
        emit runClientInTrayChanged(m_runClientInTray);
}

void Settings::setTcp(bool value)
{
    if (assign(m_tcp, value))
        emit tcpChanged(m_tcp);
}

void Settings::setWinTun(bool value)
{
    if (assign(m_winTun, value))
        emit winTunChanged(m_winTun);
}

void Settings::setLaunchOnStartup(bool value)
{
    if (assign(m_launchOnStartup, value))
        emit launchOnStartupChanged(m_launchOnStartup);
}

void Settings::setEnableNotifications(bool value)
{
    if (assign(m_enableNotifications, value))
        emit enableNotificationsChanged(m_enableNotifications);
}

void Settings::setEnableBetaUpdates(bool value)
{
    if (assign(m_enableBetaUpdates, value))
        emit enableBetaUpdatesChanged(m_enableBetaUpdates);
}

void Settings::setLocation(QString value)
{
    if (assign(m_location, value))
        emit locationChanged(m_location);
}

void Settings::setServerName(QString value)
{
    if (assign(m_serverName, value))
        emit serverNameChanged(m_serverName);
}

void Settings::setAddon(int value)
{
    if (assign(m_addon, value))
        emit addonChanged(m_addon);
}

void Settings::setConnectionFeedbackTimestamp(qint64 value)
{
    if (assign(m_connectionFeedbackTimestamp, value))
        emit connectionFeedbackTimestampChanged(m_connectionFeedbackTimestamp);
}

// The number is taken as it is; values outside the Encryption enum are stored too and show up as
// "Unknown" in encryptionName.
void Settings::setEncryption(int value)
{
    if (assign(m_encryption, value))
        emit encryptionChanged(m_encryption);
}

void Settings::setEncryptionDefault(bool value)
{
    if (assign(m_encryptionDefault, value))
        emit encryptionDefaultChanged(m_encryptionDefault);
}

void Settings::setSendLogs(bool value)
{
    if (assign(m_sendLogs, value))
        emit sendLogsChanged(m_sendLogs);
}

void Settings::setWireguardUse(bool value)
{
    if (assign(m_wireguardUse, value))
        emit wireguardUseChanged(m_wireguardUse);
}

void Settings::setWireguardUpdatePeriod(uint32_t value)
{
    if (assign(m_wireguardUpdatePeriod, value))
        emit wireguardUpdatePeriodChanged(m_wireguardUpdatePeriod);
}


// Replaces the public key before the private one and signals each by itself, so a direct listener
// to wireguardPubChanged still reads the old private key. Passing the same pair again does nothing
// and keeps the registration id.
void Settings::setWireguardKeyPair(QString privateKey, QString publicKey)
{
    bool changed = false;
    if (publicKey != m_wireguardPub) {
        m_wireguardPub = publicKey;
        emit wireguardPubChanged(m_wireguardPub);
        changed = true;
    }
    if (privateKey != m_wireguardPriv) {
        m_wireguardPriv = privateKey;
        emit wireguardPrivChanged(m_wireguardPriv);
        changed = true;
    }
    if (changed) {
        // The id belonged to the old pair. The signal goes out without a comparison, so listeners
        // hear of a new pair even when the id was 0 before.
        m_wireguardId = 0;
        emit wireguardIdChanged(0);
    }
}

// Each value is compared and signalled on its own, so only what differs is written. The time comes
// last: a listener to wireguardUpdateTimeChanged finds the new id and addresses already in place.
void Settings::setWireguardKeyPairInfo(uint32_t id, QString ipv4, QString ipv6, qint64 updateTime)
{
    if (id != m_wireguardId) {
        m_wireguardId = id;
        emit wireguardIdChanged(id);
    }
    if (ipv4 != m_wireguardIPv4) {
        m_wireguardIPv4 = ipv4;
        emit wireguardIPv4Changed(ipv4);
    }
    if (ipv6 != m_wireguardIPv6) {
        m_wireguardIPv6 = ipv6;
        emit wireguardIPv6Changed(ipv6);
    }
    // updateTime counts seconds, not milliseconds: 86400 is 2 January 1970, 00:00 UTC, expressed
    // in local time. QDateTime compares moments, so a stored time with another time spec still
    // equals it.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(updateTime, Qt::LocalTime);
    if (time != m_wireguardUpdateTime) {
        m_wireguardUpdateTime = time;
        emit wireguardUpdateTimeChanged(time);
    }
}

// ---- load and save -------------------------------------------------------------------------

void Settings::load()
{
    // The default covers a missing key only. A key that is present but holds an unsuitable text
    // goes through the conversion after it: "abc" read with toInt gives 0, not the default.
    const auto read = [this](const QString& key, const QVariant& defaultValue) {
        return contains(key) ? value(key) : defaultValue;
    };
    m_shutWall = read(kShutWall, true).toBool();
    m_connectOnStartup = read(kConnectOnStartup, false).toBool();
    m_verboseConnectionMessage = read(kVerboseConnectionMessage, true).toBool();
    m_runClientInTray = read(kRunClientInTray, true).toBool();
    m_tcp = read(kTcp, false).toBool();
    m_winTun = read(kWinTun, true).toBool();
    m_launchOnStartup = read(kLaunchOnStartup, true).toBool();
    m_enableNotifications = read(kEnableNotifications, true).toBool();
    m_enableBetaUpdates = read(kEnableBetaUpdates, false).toBool();
    m_location = read(kLocation, QString()).toString();
    m_serverName = read(kServerName, QString()).toString();
    m_addon = read(kAddon, 0).toInt();
    m_connectionFeedbackTimestamp = read(kConnectionFeedbackTimestamp, qint64(0)).toLongLong();
    // 1 is Aes256Gcm; while encryptionDefault is true, encryptionName does not look at it.
    m_encryption = read(kEncryption, 1).toInt();
    m_encryptionDefault = read(kEncryptionDefault, true).toBool();
    m_sendLogs = read(kSendLogs, false).toBool();
    m_wireguardUse = read(kWireguardUse, false).toBool();
    m_wireguardPub = read(kWireguardPub, QString()).toString();
    m_wireguardId = read(kWireguardId, 0u).toUInt();
    m_wireguardIPv4 = read(kWireguardIPv4, QString()).toString();
    m_wireguardIPv6 = read(kWireguardIPv6, QString()).toString();
    m_wireguardUpdateTime = read(kWireguardUpdateTime, epoch()).toDateTime();
    m_wireguardUpdatePeriod = read(kWireguardUpdatePeriod, 14u).toUInt();

    // Has to run before the check of the pair below, which needs both the key and the knowledge
    // whether the store answered. That check resets the id in memory only, without a signal; the
    // file follows with a later save.
    loadWireguardPrivKey();

    // A pair that is not whole cannot be registered: registration starts over. Not when the
    // store could not answer: the key may well be there, and the registration stays.
    if (m_storedPrivKnown && (m_wireguardPriv.isEmpty() || m_wireguardPub.isEmpty()))
        m_wireguardId = 0;
    else if (!m_storedPrivKnown && m_wireguardPub.isEmpty())
        m_wireguardId = 0;

    // Set before the emit, so a listener to loaded already sees isLoaded return true.
    m_loaded = true;
    emit loaded();
}

// Takes the key from the store, then falls back to the settings file, and moves a key found there
// into the store. It records in m_storedPrivKnown and m_storedPriv what the store holds, on which
// saveWireguardPriv later bases its decision to write.
void Settings::loadWireguardPrivKey()
{
    const CredentialStore::ReadResult stored = CredentialStore::read(kCredentialService, kPrivKeyAccount);
    // Having no entry is an answer as well; only Unavailable leaves the content unknown.
    m_storedPrivKnown = stored.status != CredentialStore::Status::Unavailable;
    m_storedPriv = stored.text;
    m_wireguardPriv = stored.text;
    if (!m_storedPrivKnown)
        qWarning().noquote() << QStringLiteral("Settings: The credential store is not available; the WireGuard key "
                                               "and its registration are kept as they are");
    // A key from the store wins over one in the file, which is consulted only when the store gave
    // none.
    if (!m_wireguardPriv.isEmpty() || !contains(kWireguardPriv))
        return;

    // Earlier versions kept the key in the settings file.
    m_wireguardPriv = value(kWireguardPriv).toString();
    // While the store is unavailable, a key found in the file is used from memory and its file
    // entry is left in place.
    if (m_wireguardPriv.isEmpty() || !m_storedPrivKnown)
        return;
    // The file entry goes only after the store has accepted the key. Removing it first would lose
    // the key if the write failed.
    if (CredentialStore::write(kCredentialService, kPrivKeyAccount, m_wireguardPriv)) {
        m_storedPriv = m_wireguardPriv;
        remove(kWireguardPriv);
        // Writes the removal out at once, so the key does not linger in the file until QSettings
        // next syncs.
        sync();
        qDebug().noquote() << QStringLiteral("Settings: WireGuard key moved to keychain storage");
    }
}

// Writes from the members whether or not they changed; only the private key is skipped when the
// store is known to hold it already. The saved signal tells that the steps have run, not that each
// write succeeded.
void Settings::save()
{
    saveShutWall();
    saveConnectOnStartup();
    saveVerboseConnectionMessage();
    saveRunClientInTray();
    saveTcp();
    writeValue(kEnableNotifications, m_enableNotifications);
    writeValue(kEnableBetaUpdates, m_enableBetaUpdates);
    saveLocation();
    saveServerName();
    saveAddon();
    saveConnectionFeedbackTimestamp();
    saveEncryption();
    saveWireguardPriv(m_wireguardPriv);
    saveWireguardPub(m_wireguardPub);
    saveWireguardId(m_wireguardId);
    saveWireguardIPv4(m_wireguardIPv4);
    saveWireguardIPv6(m_wireguardIPv6);
    saveWireguardUpdateTime(m_wireguardUpdateTime);
    saveWireguardUse(m_wireguardUse);
    saveWireguardUpdatePeriod(m_wireguardUpdatePeriod);
    saveWinTun();
    emit saved();
}

// setValue alone leaves the write to a later moment chosen by QSettings; sync makes it happen now,
// so a crash afterwards does not lose the change. A full save therefore syncs once for each key.
void Settings::writeValue(const QString& key, const QVariant& value)
{
    setValue(key, value);
    sync();
}

// Slots without a parameter let Qt drop the signal's argument and read the member, which lets save
// call them directly as well.
void Settings::saveShutWall() { writeValue(kShutWall, m_shutWall); }
void Settings::saveConnectOnStartup() { writeValue(kConnectOnStartup, m_connectOnStartup); }
void Settings::saveVerboseConnectionMessage() { writeValue(kVerboseConnectionMessage, m_verboseConnectionMessage); }
// Stores the combined value that runClientInTray returns, not the bare member.
void Settings::saveRunClientInTray() { writeValue(kRunClientInTray, m_runClientInTray && isSystemTrayAvailable()); }
void Settings::saveTcp() { writeValue(kTcp, m_tcp); }

// Has an effect beyond the settings file: the flag goes to Utils::setAutostart before it is
// stored.
void Settings::saveLaunchOnStartup()
{
    Utils::setAutostart(m_launchOnStartup);
    writeValue(kLaunchOnStartup, m_launchOnStartup);
}

void Settings::saveLocation() { writeValue(kLocation, m_location); }
void Settings::saveServerName() { writeValue(kServerName, m_serverName); }
void Settings::saveAddon() { writeValue(kAddon, m_addon); }
void Settings::saveConnectionFeedbackTimestamp() { writeValue(kConnectionFeedbackTimestamp, m_connectionFeedbackTimestamp); }
void Settings::saveEncryption() { writeValue(kEncryption, m_encryption); }
void Settings::saveEncryptionDefault() { writeValue(kEncryptionDefault, m_encryptionDefault); }
void Settings::saveSendLogs() { writeValue(kSendLogs, m_sendLogs); }

// Writes only when the store's content is unknown or differs from the key. With a known content,
// an empty key is written like any other text and so clears the entry.
void Settings::saveWireguardPriv(QString privateKey)
{
    if (m_storedPrivKnown && privateKey == m_storedPriv)
        return;
    // An entry that could not be read is never blanked.
    if (!m_storedPrivKnown && privateKey.isEmpty())
        return;
    // A successful write also settles what the store holds, even if it had not answered a read
    // before, so repeated saves of the same key stop here.
    if (CredentialStore::write(kCredentialService, kPrivKeyAccount, privateKey)) {
        m_storedPrivKnown = true;
        m_storedPriv = privateKey;
        return;
    }
    // Kept in memory for this run; never written to the settings file.
    qWarning().noquote() << QStringLiteral("Settings: The WireGuard key could not be stored in the credential store; "
                                           "it is kept for this run only");
}

// The slots from here to the update period write their argument and not the member, so save has to
// pass the members in.
void Settings::saveWireguardPub(QString publicKey) { writeValue(kWireguardPub, publicKey); }
void Settings::saveWireguardId(uint32_t id) { writeValue(kWireguardId, id); }
void Settings::saveWireguardIPv4(QString ipv4) { writeValue(kWireguardIPv4, ipv4); }
void Settings::saveWireguardIPv6(QString ipv6) { writeValue(kWireguardIPv6, ipv6); }
void Settings::saveWireguardUpdateTime(QDateTime updateTime) { writeValue(kWireguardUpdateTime, updateTime); }
void Settings::saveWireguardUse(bool wireguardUse) { writeValue(kWireguardUse, wireguardUse); }
void Settings::saveWireguardUpdatePeriod(uint32_t period) { writeValue(kWireguardUpdatePeriod, period); }
void Settings::saveWinTun() { writeValue(kWinTun, m_winTun); }

} // namespace Vaxo
} // namespace Vaxon
