/*
 * Declares the settings object that pages bind to through properties and C++ code uses through
 * getters, setters and signals. Getters mostly return members held in memory, while the tray,
 * regen-test and private key getters may look outside the object. Setters compare, store and emit,
 * and most change signals are linked to a save slot that writes one key. A key pair and its
 * registration data have their own two setters, to be called in that order. The object derives
 * from QSettings, so it is itself the handle to the settings file.
 */
#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <cstdint>
#include <functional>

namespace Vaxon {
namespace Vaxo {

// The client's persistent user settings. Loaded once at construction, kept in memory, written
// back when a value changes (most keys) or when save runs (all keys; the destructor runs it).
// The WireGuard private key lives in the system credential store, never in the settings file.
class Settings : public QSettings
{
    Q_OBJECT
    Q_PROPERTY(bool shutWall READ shutWall WRITE setShutWall NOTIFY shutWallChanged)
    Q_PROPERTY(bool connectOnStartup READ connectOnStartup WRITE setConnectOnStartup NOTIFY connectOnStartupChanged)
    Q_PROPERTY(bool verboseConnectionMessage READ verboseConnectionMessage WRITE setVerboseConnectionMessage
                       NOTIFY verboseConnectionMessageChanged)
    Q_PROPERTY(bool runClientInTray READ runClientInTray WRITE setRunClientInTray NOTIFY runClientInTrayChanged)
    Q_PROPERTY(bool tcp READ tcp WRITE setTcp NOTIFY tcpChanged)
    Q_PROPERTY(bool winTun READ winTun WRITE setWinTun NOTIFY winTunChanged)
    Q_PROPERTY(bool launchOnStartup READ launchOnStartup WRITE setLaunchOnStartup NOTIFY launchOnStartupChanged)
    Q_PROPERTY(bool enableNotifications READ enableNotifications WRITE setEnableNotifications
                       NOTIFY enableNotificationsChanged)
    Q_PROPERTY(bool enableBetaUpdates READ enableBetaUpdates WRITE setEnableBetaUpdates NOTIFY enableBetaUpdatesChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(QString serverName READ serverName WRITE setServerName NOTIFY serverNameChanged)
    Q_PROPERTY(int addon READ addon WRITE setAddon NOTIFY addonChanged)
    Q_PROPERTY(qint64 connectionFeedbackTimestamp READ connectionFeedbackTimestamp WRITE setConnectionFeedbackTimestamp
                       NOTIFY connectionFeedbackTimestampChanged)
    Q_PROPERTY(int encryption READ encryption WRITE setEncryption NOTIFY encryptionChanged)
    Q_PROPERTY(bool encryptionDefault READ encryptionDefault WRITE setEncryptionDefault NOTIFY encryptionDefaultChanged)
    Q_PROPERTY(bool sendLogs READ sendLogs WRITE setSendLogs NOTIFY sendLogsChanged)
    Q_PROPERTY(bool wireguardUse READ wireguardUse WRITE setWireguardUse NOTIFY wireguardUseChanged)
    Q_PROPERTY(QString wireguardPubKey READ wireguardPubKey NOTIFY wireguardPubChanged)
    Q_PROPERTY(uint32_t wireguardId READ wireguardId NOTIFY wireguardIdChanged)
    Q_PROPERTY(QString wireguardIPv4 READ wireguardIPv4 NOTIFY wireguardIPv4Changed)
    Q_PROPERTY(QDateTime wireguardUpdateTime READ wireguardUpdateTime NOTIFY wireguardUpdateTimeChanged)
    Q_PROPERTY(uint32_t wireguardUpdatePeriod READ wireguardUpdatePeriod WRITE setWireguardUpdatePeriod
                       NOTIFY wireguardUpdatePeriodChanged)
    Q_PROPERTY(bool isSystemTrayAvailable READ isSystemTrayAvailable NOTIFY systemTrayAvailableChanged)
    Q_PROPERTY(bool wireguardRegenTest READ wireguardRegenTest NOTIFY wireguardRegenTestChanged)

public:
    // The OpenVPN data ciphers `encryption` chooses between; the pages name them as
    // Settings.Aes256Gcm and the like.
    enum Encryption { Aes128Gcm = 0, Aes256Gcm = 1, Chacha20Poly1305 = 2 };
    // Gives the names to the meta-object system, so QML can use them. The file stores the plain
    // number, so renumbering an entry would change the meaning of saved settings.
    Q_ENUM(Encryption)

    // Answers whether the desktop has a system tray; the default asks the toolkit.
    using TrayProbe = std::function<bool()>;

    // An empty probe selects the default one. Construction already reads the settings file and the
    // credential store, so the getters are usable as soon as it returns.
    explicit Settings(TrayProbe trayProbe = TrayProbe());
    ~Settings() override;

    bool shutWall() const { return m_shutWall; }
    bool connectOnStartup() const { return m_connectOnStartup; }
    bool verboseConnectionMessage() const { return m_verboseConnectionMessage; }
    // Without a tray the window cannot hide there, whatever is stored.
    bool runClientInTray() const { return m_runClientInTray && isSystemTrayAvailable(); }
    bool tcp() const { return m_tcp; }
    bool winTun() const { return m_winTun; }
    bool launchOnStartup() const { return m_launchOnStartup; }
    bool enableNotifications() const { return m_enableNotifications; }
    bool enableBetaUpdates() const { return m_enableBetaUpdates; }
    // Empty or "auto" for automatic choice, "manual", or a text of two characters for a country;
    // the three checks below tell them apart.
    QString location() const { return m_location; }
    QString serverName() const { return m_serverName; }
    int addon() const { return m_addon; }
    qint64 connectionFeedbackTimestamp() const { return m_connectionFeedbackTimestamp; }
    int encryption() const { return m_encryption; }
    bool encryptionDefault() const { return m_encryptionDefault; }
    bool sendLogs() const { return m_sendLogs; }
    bool wireguardUse() const { return m_wireguardUse; }
    QString wireguardPubKey() const { return m_wireguardPub; }
    // 0 means that the current key pair is not registered.
    uint32_t wireguardId() const { return m_wireguardId; }
    QString wireguardIPv4() const { return m_wireguardIPv4; }
    QDateTime wireguardUpdateTime() const { return m_wireguardUpdateTime; }
    uint32_t wireguardUpdatePeriod() const { return m_wireguardUpdatePeriod; }
    bool isSystemTrayAvailable() const;
    // Whether "regen-test" exists in the application-data folder: key renewal then counts
    // minutes instead of days.
    bool wireguardRegenTest() const;

    // The OpenVPN data cipher.
    QString encryptionName() const;
    // Judges the stored choice only; encryptionDefault plays no part in it.
    bool isStrongestEncryption() const;
    bool isAutoLocation() const;
    bool isManualLocation() const;
    bool isCountryLocation() const;
    // For the WireGuard configuration only. When the credential store could not answer at
    // start, it is asked again here (it may have been unlocked since).
    QString wireguardPrivKey() const;
    QString wireguardIPv6() const { return m_wireguardIPv6; }
    // Already true when the constructor returns. The first loaded signal is emitted inside the
    // constructor, before outside code can connect, so late users ask here instead.
    bool isLoaded() const { return m_loaded; }

signals:
    // The change signals do more than inform: the constructor links most of them to save slots, so
    // emitting one also writes to storage.
    void addonChanged(int addon);
    void connectOnStartupChanged(bool connectOnStartup);
    void connectionFeedbackTimestampChanged(qint64 connectionFeedbackTimestamp);
    void enableNotificationsChanged(bool enableNotifications);
    void enableBetaUpdatesChanged(bool enableBetaUpdates);
    void encryptionChanged(int encryption);
    void encryptionDefaultChanged(bool encryptionDefault);
    void shutWallChanged(bool shutWall);
    void launchOnStartupChanged(bool launchOnStartup);
    void loaded();
    void locationChanged(QString location);
    void runClientInTrayChanged(bool runClientInTray);
    void saved();
    void serverNameChanged(QString serverName);
    void systemTrayAvailableChanged(bool isSystemTrayAvailable);
    void tcpChanged(bool tcp);
    void verboseConnectionMessageChanged(bool verboseConnectionMessage);
    void sendLogsChanged(bool sendLogs);
    void wireguardRegenTestChanged(bool wireguardRegenTest);
    void wireguardUseChanged(bool wireguardUse);
    // Carries the key text itself, which saveWireguardPriv passes on to the credential store.
    void wireguardPrivChanged(QString wireguardPriv);
    void wireguardPubChanged(QString wireguardPub);
    void wireguardIdChanged(uint32_t wireguardId);
    void wireguardIPv4Changed(QString wireguardIPv4);
    void wireguardIPv6Changed(QString wireguardIPv6);
    void wireguardUpdateTimeChanged(QDateTime wireguardUpdateTime);
    void wireguardUpdatePeriodChanged(uint32_t wireguardUpdatePeriod);
    void winTunChanged(bool winTun);

public slots:
    // Setting the value a member already has neither emits nor writes.
    void setShutWall(bool shutWall);
    void setConnectOnStartup(bool connectOnStartup);
    void setVerboseConnectionMessage(bool verboseConnectionMessage);
    void setRunClientInTray(bool runClientInTray);
    void setTcp(bool tcp);
    void setWinTun(bool winTun);
    void setLaunchOnStartup(bool launchOnStartup);
    void setEnableNotifications(bool enableNotifications);
    void setEnableBetaUpdates(bool enableBetaUpdates);
    void setLocation(QString location);
    void setServerName(QString serverName);
    void setAddon(int addon);
    void setConnectionFeedbackTimestamp(qint64 connectionFeedbackTimestamp);
    void setEncryption(int encryption);
    void setEncryptionDefault(bool encryptionDefault);
    void setSendLogs(bool sendLogs);
    void setWireguardUse(bool wireguardUse);
    void setWireguardUpdatePeriod(uint32_t wireguardUpdatePeriod);
    // A new pair is not registered yet: the id drops to 0 when either key changes.
    void setWireguardKeyPair(QString privateKey, QString publicKey);
    // Call it after setWireguardKeyPair: a changed pair resets the id, so the reverse order would
    // lose the registration just stored. updateTime is in seconds since 1970.
    void setWireguardKeyPairInfo(uint32_t id, QString ipv4, QString ipv6, qint64 updateTime);

    // Can run again later. It replaces the members without change signals, so bound pages learn of
    // new values only through loaded.
    void load();
    void save();

    // Each of these slots writes one key at once. They are meant as targets of the change signals
    // and as steps of save; calling one does not change a member.
    void saveShutWall();
    void saveConnectOnStartup();
    void saveVerboseConnectionMessage();
    void saveRunClientInTray();
    void saveTcp();
    void saveLaunchOnStartup();
    void saveLocation();
    void saveServerName();
    void saveAddon();
    void saveConnectionFeedbackTimestamp();
    void saveEncryption();
    void saveEncryptionDefault();
    void saveSendLogs();
    // If the store refuses the key, it stays in memory for this run and a warning is logged; the
    // next save tries again.
    void saveWireguardPriv(QString privateKey);
    void saveWireguardPub(QString publicKey);
    void saveWireguardId(uint32_t id);
    void saveWireguardIPv4(QString ipv4);
    void saveWireguardIPv6(QString ipv6);
    void saveWireguardUpdateTime(QDateTime updateTime);
    void saveWireguardUse(bool wireguardUse);
    void saveWireguardUpdatePeriod(uint32_t period);
    void saveWinTun();

private:
    // Stores the value and syncs right away; the file writes of the save slots go through it.
    void writeValue(const QString& key, const QVariant& value);
    void loadWireguardPrivKey();

    // These initial values repeat the defaults in load, which overwrites them during construction.
    // A changed default takes effect through load, so keep the two in step.
    bool m_shutWall = true;
    bool m_connectOnStartup = false;
    bool m_verboseConnectionMessage = true;
    // The user's wish alone; the getter combines it with the tray check.
    bool m_runClientInTray = true;
    bool m_tcp = false;
    bool m_winTun = true;
    bool m_launchOnStartup = true;
    bool m_enableNotifications = true;
    bool m_enableBetaUpdates = false;
    QString m_location;
    QString m_serverName;
    int m_addon = 0;
    qint64 m_connectionFeedbackTimestamp = 0;
    // A value of Encryption kept as a plain int, as it is in the file; it may lie outside the
    // enum.
    int m_encryption = 1;
    bool m_encryptionDefault = true;
    bool m_sendLogs = false;
    bool m_wireguardUse = false;
    // Mutable because the const getter wireguardPrivKey may fetch the key late, once the store
    // answers.
    mutable QString m_wireguardPriv;
    QString m_wireguardPub;
    // Belongs to the current pair only: setWireguardKeyPair resets it when either key changes, and
    // load does when the pair is known to be incomplete.
    uint32_t m_wireguardId = 0;
    QString m_wireguardIPv4;
    QString m_wireguardIPv6;
    // The constructor sets it to the epoch before load runs, so it does not start out as a null
    // date.
    QDateTime m_wireguardUpdateTime;
    // Counted in days, or in minutes while the regen-test file exists: 14 then means 14 minutes.
    uint32_t m_wireguardUpdatePeriod = 14;

    // What the credential store is known to hold for the private key. Unknown while the store
    // has not answered: an entry we could not read is never blanked.
    mutable bool m_storedPrivKnown = false;
    // Meaningful only while m_storedPrivKnown is true; before that, an empty text does not say
    // that the store has no key.
    mutable QString m_storedPriv;

    // Never empty after construction, as the constructor puts the default in place of an empty
    // one.
    TrayProbe m_trayProbe;
    bool m_loaded = false;
};

} // namespace Vaxo
} // namespace Vaxon
