/*
 * Keeps the client's WireGuard key pair registered and writes the configuration file for a tunnel.
 * regenerate makes a pair with the external wg tool and emits updateKey; the answer comes back
 * through keyResult, which stores the pair, keeps it as unanswered, or schedules a retry. While a
 * pair is unanswered, prepareConfig uses it instead of the stored one, and tunnelReceived or
 * tunnelFailed then settles which key stays. m_tunnelKey remembers the key of the last written
 * configuration, so that a key change can ask for a reconnection. A periodic timer starts the
 * replacement of keys that are too old.
 */
#include "vaxo/wireguardprovider.h"

#include "vaxo/deployment.h"
#include "vaxo/settings.h"

#include "utils/temporaryfile.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

// The template lives in a static library: its resource must be registered by hand.
static void initWireGuardTemplateResources()
{
    Q_INIT_RESOURCE(wireguard_templates);
}

namespace Vaxon {
namespace Vaxo {

namespace {

const char kTemplate[] = ":/cfg/wg.conf";
// Two /1 halves cover the whole address space of each family. Being more specific than a /0
// default route, they win over it without replacing it.
const char kAllowedIps[] = "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1";

} // namespace

WireGuardProvider::WireGuardProvider(Settings* settings, QObject* parent)
    : QObject(parent)
    , VpnProviderBase(settings)
    , m_keyToolPath(QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("wg"))
{
    // This has to precede the first prepareConfig, which opens the template from the resources.
    initWireGuardTemplateResources();
    m_logPath = QStringLiteral("no-need");
    m_checkTimer.setInterval(m_timing.checkIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &WireGuardProvider::onPeriodicalCheck);
    m_checkTimer.start();
    m_retryTimer.setSingleShot(true);
    // The empty list makes regenerate treat a new key as needed, whatever is stored.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { regenerate(QStringList()); });
}

WireGuardProvider::~WireGuardProvider() = default;

void WireGuardProvider::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_refusals.setWaits(m_timing.retryWithoutKeyMs, m_timing.retryWithKeyMs);
    // Starting with an interval restarts the running check timer. A retry that is already pending
    // keeps the wait it was started with.
    m_checkTimer.start(m_timing.checkIntervalMs);
}

bool WireGuardProvider::isWireGuardKey(const QString& text)
{
    // A key is 32 bytes, so its base64 form is 43 characters and one "=". Those 43 characters hold
    // 258 bits for 256, which leaves the last two bits zero: the 43rd character can only be one
    // whose value is a multiple of 4, the 16 listed.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=$"));
    return key.match(text).hasMatch();
}

QString WireGuardProvider::signalFromLog(QString line, bool* inStatisticsBlock)
{
    Q_UNUSED(line)
    Q_UNUSED(inStatisticsBlock)
    return QString();
}

// Runs the tool synchronously, so the calling thread blocks for as long as the start and the run
// take, each limited by the key tool timeout. An empty string stands for every failure: no start,
// timeout, crash or non-zero exit code.
QString WireGuardProvider::runKeyTool(const QStringList& arguments, const QByteArray& input, bool writeInput)
{
    QProcess tool;
    tool.setProgram(m_keyToolPath);
    tool.setArguments(arguments);
    tool.start(QIODevice::ReadWrite);
    if (!tool.waitForStarted(m_timing.keyToolTimeoutMs))
        return QString();
    if (writeInput)
        tool.write(input);
    // Closing the channel gives the tool end of file once the input is written; pubkey reads until
    // then and would otherwise run into the timeout.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(m_timing.keyToolTimeoutMs)) {
        tool.kill();
        // The short wait lets the killed process end before the QProcess object is destroyed.
        tool.waitForFinished(1000);
        return QString();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    QString output = QString::fromUtf8(tool.readAllStandardOutput());
    // The tool ends its output with a line break, which would otherwise become part of the key.
    output.remove(QLatin1Char('\n'));
    output.remove(QLatin1Char('\r'));
    return output;
}

QString WireGuardProvider::publicKeyOf(QString privateKey)
{
    // The private key goes on the tool's standard input: a command line is visible to everybody.
    QString publicKey = runKeyTool({ QStringLiteral("pubkey") }, privateKey.toUtf8(), true);
    if (!isWireGuardKey(publicKey))
        publicKey.clear();
    qDebug().noquote() << "publicKey : " + publicKey;
    return publicKey;
}

void WireGuardProvider::regenerate(QStringList availableKeys)
{
    // The key counts as not ready until it proves current or keyResult has run. With settings not
    // yet loaded it stays that way.
    m_keyReady = false;
    if (!m_settings->isLoaded())
        return;
    const QString storedPublic = m_settings->wireguardPubKey();
    // The stored key is kept only if it has a number and appears in availableKeys. An empty list
    // therefore forces a replacement, which the retry timer and the periodic check rely on.
    const bool needed = m_settings->wireguardId() == 0 || storedPublic.isEmpty() || availableKeys.isEmpty()
        || !availableKeys.contains(storedPublic);
    if (!needed) {
        m_keyReady = true;
        return;
    }
    qDebug().noquote() << "Generate Wireguard key";
    m_unanswered = false;
    m_newPrivateKey = runKeyTool({ QStringLiteral("genkey") }, QByteArray(), false);
    if (!isWireGuardKey(m_newPrivateKey))
        m_newPrivateKey.clear();
    m_newPublicKey = m_newPrivateKey.isEmpty() ? QString() : publicKeyOf(m_newPrivateKey);
    // The signal goes out even when the tool failed, with an empty public key. keyResult then
    // finds no complete pair and stores nothing.
    emit updateKey(m_settings->wireguardId(), m_newPublicKey);
}

void WireGuardProvider::storeNewPair(uint32_t keyID, const QString& ipv4, const QString& ipv6)
{
    // The pair must reach the settings before the members are cleared, as they hold the only copy.
    // Resetting the refusals lets later retries begin at the short wait again.
    m_settings->setWireguardKeyPair(m_newPrivateKey, m_newPublicKey);
    m_settings->setWireguardKeyPairInfo(keyID, ipv4, ipv6, QDateTime::currentSecsSinceEpoch());
    m_newPrivateKey.clear();
    m_newPublicKey.clear();
    m_unanswered = false;
    m_refusals.reset();
}

bool WireGuardProvider::tunnelKeyOutdated() const
{
    // The comparison is with the key the next configuration would use, so callers update
    // m_unanswered or the settings first. Before the first configuration m_tunnelKey is empty and
    // the answer is false.
    const QString current = m_unanswered ? m_newPrivateKey : m_settings->wireguardPrivKey();
    return !m_tunnelKey.isEmpty() && m_tunnelKey != current;
}

void WireGuardProvider::scheduleRetry(bool failed)
{
    // Without a stored key every retry registers a new one with the account: refusals in a row
    // space the retries out, from the short wait up to the wait of a stored key.
    int wait = m_settings->wireguardId() != 0 ? m_timing.retryWithKeyMs : m_timing.retryWithoutKeyMs;
    if (!failed) {
        m_refusals.reset();
    } else {
        // The count advances even when a key is stored, though the wait it gives applies only
        // without one.
        const int backedOff = m_refusals.next();
        if (m_settings->wireguardId() == 0)
            wait = backedOff;
    }
    m_retryTimer.start(wait);
}

void WireGuardProvider::keyResult(bool success, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6)
{
    const bool newPair = !m_newPrivateKey.isEmpty() && !m_newPublicKey.isEmpty();
    if (success && newPair) {
        // A retry still pending would replace the key just registered, and the server would
        // drop the peer of the tunnel that uses it.
        m_retryTimer.stop();
        // Storing comes before the check below, which compares the tunnel's key with the stored
        // one, and before the signal, so that a new configuration picks up the new pair.
        storeNewPair(keyID, ipv4, ipv6);
        // A tunnel on the replaced key carries nothing any more once the server has the new one.
        if (m_rotationDue || tunnelKeyOutdated()) {
            m_rotationDue = false;
            emit needReconnection();
        }
        m_keyReady = true;
        return;
    }
    if (!success)
        qWarning().noquote() << "Wireguard key registration error !";
    // A replacement that went out without an answer coming back (the watchdog's cancel, a
    // closed connection) may have been made: the server then dropped the old key, and the
    // answer, sent through the tunnel of that key, was lost with it. The tunnel is rebuilt with
    // the new key, which is kept once that tunnel receives; a new pair now would leave the
    // server's key unknown for good.
    const bool unanswered = networkErrorCode == QNetworkReply::RemoteHostClosedError
        || networkErrorCode == QNetworkReply::TimeoutError || networkErrorCode == QNetworkReply::OperationCanceledError;
    // The rule needs a stored key: a first registration has no older key that the server could
    // have dropped, so it goes on to the ordinary retry.
    if (!success && unanswered && newPair && m_settings->wireguardId() != 0) {
        qWarning().noquote() << QStringLiteral("WireGuardProvider: No answer to the key replacement (error %1): "
                                               "the next tunnel tries the new key")
                                    .arg(networkErrorCode);
        // Set before tunnelKeyOutdated is asked, which then compares with the new key and reports
        // a tunnel on the old one as outdated.
        m_unanswered = true;
        m_retryTimer.stop();
        if (m_rotationDue || tunnelKeyOutdated()) {
            m_rotationDue = false;
            emit needReconnection();
        }
        m_keyReady = true;
        return;
    }
    // The stored pair and its number are erased before scheduleRetry reads the number, so the
    // retry follows the growing waits instead of the fixed wait of a stored key.
    if (networkErrorCode == 203) {
        m_settings->setWireguardKeyPair(QString(), QString());
        m_settings->setWireguardKeyPairInfo(0, QString(), QString(), QDateTime::currentSecsSinceEpoch());
    }
    scheduleRetry(!success);
    // After a failure m_rotationDue stays set, so the reconnection is asked for when a later
    // attempt succeeds.
    if (success && m_rotationDue) {
        m_rotationDue = false;
        emit needReconnection();
    }
    m_keyReady = true;
}

void WireGuardProvider::tunnelReceived()
{
    // The tunnel proves something only if it was built with the unanswered key. Once the pair is
    // stored m_unanswered is false, so further calls do nothing.
    if (!m_unanswered || m_tunnelKey.isEmpty() || m_tunnelKey != m_newPrivateKey)
        return;
    // Only a server that holds the key answers a tunnel made with it; the addresses are those of
    // the key's number, which a replacement keeps.
    qDebug().noquote() << "WireGuardProvider: The tunnel with the new key receives: the server holds it";
    storeNewPair(m_settings->wireguardId(), m_settings->wireguardIPv4(), m_settings->wireguardIPv6());
}

// True means that the failure was explained by the unanswered key and a reconnection was
// requested; false leaves the failure to the caller.
bool WireGuardProvider::tunnelFailed()
{
    if (!m_unanswered || m_tunnelKey.isEmpty() || m_tunnelKey != m_newPrivateKey)
        return false;
    qWarning().noquote() << "WireGuardProvider: The tunnel with the new key failed: the server kept the "
                            "registered key, which the tunnel uses again";
    // The flag is cleared before the signal, since prepareConfig chooses the key by it and must
    // return to the stored one.
    m_unanswered = false;
    m_newPrivateKey.clear();
    m_newPublicKey.clear();
    scheduleRetry(true);
    emit needReconnection();
    return true;
}

void WireGuardProvider::onPeriodicalCheck()
{
    if (!m_settings->wireguardUse() || m_settings->wireguardId() == 0)
        return;
    const QDateTime updated = m_settings->wireguardUpdateTime();
    // A missing update time counts as the epoch, which makes the key look decades old and so due
    // for replacement.
    const qint64 age = QDateTime::currentSecsSinceEpoch() - (updated.isValid() ? updated.toSecsSinceEpoch() : 0);
    qint64 limit = static_cast<qint64>(m_settings->wireguardUpdatePeriod()) * 60;
    // The period is in days, or in minutes when the test setting is on: a period of 7 gives 7 * 60
    // * 1440 = 604800 seconds, or 420 in the test case.
    if (!m_settings->wireguardRegenTest())
        limit *= 1440;
    if (age > limit) {
        // Set ahead of regenerate, so that an answer delivered while its signal is being handled
        // already finds the rotation marked.
        m_rotationDue = true;
        regenerate(QStringList());
    }
}

// Returns the path of the written file, or an empty string when no configuration could be made. Of
// the arguments, only ipv6, serverAddress and serverPublicKey are used.
QString WireGuardProvider::prepareConfig(bool ipv6, QString serverAddress, QList<int> ports, bool tcp,
                                         QString username, QString password, bool maintenanceMode,
                                         QString serverPublicKey, QList<int> wireguardPorts)
{
    Q_UNUSED(ports)
    Q_UNUSED(tcp)
    Q_UNUSED(username)
    Q_UNUSED(password)
    Q_UNUSED(maintenanceMode)
    Q_UNUSED(wireguardPorts)
    m_logPath = QStringLiteral("no-need");

    m_configFile = Utils::createTemporaryFile(kTemplate);
    if (!m_configFile)
        return QString();

    const QString privateKey = m_unanswered ? m_newPrivateKey : m_settings->wireguardPrivKey();
    if (privateKey.isEmpty())
        return QString();
    if (m_unanswered)
        qDebug().noquote() << "WireGuardProvider: The configuration tries the key whose replacement went unanswered";

    // Every value below ends up in a file that root reads: each must have exactly its form.
    const QString storedIPv4 = m_settings->wireguardIPv4();
    const QString storedIPv6 = m_settings->wireguardIPv6();
    QString refusal;
    // The first failed check supplies the reason. The IPv6 address and servers are checked only
    // when ipv6 is set, as they are left out of the file otherwise.
    if (!isWireGuardKey(privateKey))
        refusal = QStringLiteral("the stored WireGuard private key is malformed");
    else if (!Utils::isValidIPv4(serverAddress))
        refusal = QStringLiteral("the server address is not a valid IPv4 address: ") + serverAddress;
    else if (!isWireGuardKey(serverPublicKey))
        refusal = QStringLiteral("the server's WireGuard public key is malformed");
    else if (!Utils::isTunnelAddress(storedIPv4, false))
        refusal = QStringLiteral("the tunnel's IPv4 address is not valid: ") + storedIPv4;
    else if (ipv6 && !Utils::isTunnelAddress(storedIPv6, true))
        refusal = QStringLiteral("the tunnel's IPv6 address is not valid: ") + storedIPv6;
    const QStringList dnsIPv4 = Deployment::serviceDnsIPv4();
    const QStringList dnsIPv6 = ipv6 ? Deployment::serviceDnsIPv6() : QStringList();
    if (refusal.isEmpty() && (dnsIPv4.size() != 2 || (ipv6 && dnsIPv6.size() != 2)))
        refusal = QStringLiteral("the service's DNS servers are not set");
    if (!refusal.isEmpty()) {
        qCritical().noquote() << "VaxoProcess: No WireGuard configuration:" << refusal;
        m_configFile.reset();
        return QString();
    }

    QString address = storedIPv4;
    QString dns = dnsIPv4.join(QStringLiteral(", "));
    if (ipv6) {
        address += QStringLiteral(", ") + storedIPv6;
        dns += QStringLiteral(", ") + dnsIPv6.join(QStringLiteral(", "));
    }

    QString text = QString::fromUtf8(m_configFile->readAll());
    text.replace(QStringLiteral("%ip_addr%"), address);
    text.replace(QStringLiteral("%dns_addr%"), dns);
    text.replace(QStringLiteral("%server_pub_key%"), serverPublicKey);
    text.replace(QStringLiteral("%server_ip%"), serverAddress);
    text.replace(QStringLiteral("%allowed_ips%"), QString::fromLatin1(kAllowedIps));
    // The text is logged while the private key's placeholder is still in it; the key goes into a
    // separate copy afterwards and must stay out of the log.
    qDebug().noquote() << "Wireguard configuration : " + text;
    QString withKey = text;
    withKey.replace(QStringLiteral("%client_priv_key%"), privateKey);

    const QByteArray bytes = withKey.toLocal8Bit();
    // Reading the template left the position at its end, so the file is emptied and rewound before
    // writing. The flush makes the content visible to another process that opens the file by name.
    if (!m_configFile->resize(0) || !m_configFile->seek(0) || m_configFile->write(bytes) != bytes.size()
        || !m_configFile->flush()) {
        qCritical().noquote() << "VaxoProcess: Cannot write the WireGuard configuration:"
                              << m_configFile->errorString();
        m_configFile.reset();
        return QString();
    }
    // Recorded only after a complete write, so a failed attempt leaves the key of the previous
    // configuration in place for tunnelKeyOutdated, tunnelReceived and tunnelFailed.
    m_tunnelKey = privateKey;
    return m_configFile->fileName();
}

} // namespace Vaxo
} // namespace Vaxon
