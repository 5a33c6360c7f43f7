/*
 * Fills the placeholders of a built-in OpenVPN template for one connection attempt, and separately
 * sorts OpenVPN log lines into short signal codes. prepareConfig checks the address, ports,
 * certificate and key before it creates the temporary file, edits the text in memory and then
 * writes it back over the template. A failed step returns an empty string. extraLines depends on
 * m_ignoreIpV6, which prepareConfig sets from maintenanceMode on each call. signalFromLog takes no
 * part in that path: what it remembers between lines lives in the caller's flag.
 */
#include "vaxo/openvpnprovider.h"

#include "vaxo/openvpndeployment.h"
#include "vaxo/settings.h"

#include "utils/temporaryfile.h"
#include "utils/utils.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

// The templates live in a static library: their resource must be registered by hand.
static void initTemplateResources()
{
    // The macro declares an external function, so it has to be expanded outside any namespace;
    // hence a global helper which the constructor calls.
    Q_INIT_RESOURCE(openvpn_templates);
}

namespace Vaxon {
namespace Vaxo {

namespace {

const char kUdpTemplate[] = ":/cfg/win.vaxo";
const char kTcpTemplate[] = ":/cfg/win-tcp.vaxo";

const QString kCertificateBegin = QStringLiteral("-----BEGIN CERTIFICATE-----");
const QString kCertificateEnd = QStringLiteral("-----END CERTIFICATE-----");
const QString kStaticKeyBegin = QStringLiteral("-----BEGIN OpenVPN Static key V1-----");
const QString kStaticKeyEnd = QStringLiteral("-----END OpenVPN Static key V1-----");

bool isBase64Line(const QString& line)
{
    // Both anchors and the plus matter: the whole line must match and an empty one fails. With no
    // space, hyphen or '<' let through, a line can neither close an inline block nor be an option
    // with an argument.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=]+$"));
    return base64.match(line).hasMatch();
}

// The deployment's certificate authority as the lines of one PEM certificate, or empty when it
// is not exactly that (anything else would end up as configuration lines run by root).
QString certificateBlock(const QString& text)
{
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    // Three lines is the least that holds two markers and a body. Trimming each line also drops a
    // carriage return, so text with CRLF endings passes.
    if (lines.size() < 3 || lines.first().trimmed() != kCertificateBegin || lines.last().trimmed() != kCertificateEnd)
        return QString();
    QString block = kCertificateBegin + QLatin1Char('\n');
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QString line = lines.at(i).trimmed();
        // A second certificate in the text is refused here, because the hyphens of its markers are
        // not base64 characters. A blank line inside the body is refused too.
        if (!isBase64Line(line))
            return QString();
        block += line + QLatin1Char('\n');
    }
    return block + kCertificateEnd + QLatin1Char('\n');
}

// The deployment's static key: the markers around 16 lines of 32 lower-case hex digits. The
// comment lines OpenVPN writes above a generated key are left out.
QString staticKeyBlock(const QString& text)
{
    static const QRegularExpression keyLine(QStringLiteral("^[0-9a-f]{32}$"));
    QStringList lines;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Blank and '#' lines are dropped wherever they stand, so the count below sees only
        // markers and key lines.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    // 18 is the two markers plus 16 key lines. The size is tested first, so first() and last()
    // never run on an empty list.
    if (lines.size() != 18 || lines.first() != kStaticKeyBegin || lines.last() != kStaticKeyEnd)
        return QString();
    // Indexes 1 to 16 are the key lines; 0 and 17 are the markers already compared.
    for (int i = 1; i < 17; ++i) {
        if (!keyLine.match(lines.at(i)).hasMatch())
            return QString();
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

OpenVpnProvider::OpenVpnProvider(Settings* settings, QObject* parent)
    : QObject(parent)
    , VpnProviderBase(settings)
{
    initTemplateResources();
}

// Defined here, where TemporaryFile is a complete type: the header only forward-declares it, and
// the unique_ptr member needs the full type to delete it.
OpenVpnProvider::~OpenVpnProvider() = default;

QString OpenVpnProvider::prepareConfig(QString serverAddress, QList<int> ports, bool tcp, QString username,
                                       QString password, bool maintenanceMode)
{
    Q_UNUSED(username)
    Q_UNUSED(password)
    m_ignoreIpV6 = maintenanceMode;

    // The server list comes from the network: its values must not be able to add lines.
    if (!Utils::isValidIPv4(serverAddress)) {
        qCritical().noquote() << "VaxoProcess: Server address is not a valid IPv4 address:" << serverAddress;
        return QString();
    }
    if (ports.isEmpty()) {
        qCritical().noquote() << "VaxoProcess: The server has no OpenVPN port";
        return QString();
    }
    // One bad port rejects the whole list; it is not skipped in favour of the others.
    for (int port : ports) {
        if (port < 1 || port > 65535) {
            qCritical().noquote() << "VaxoProcess: Server port out of range:" << port;
            return QString();
        }
    }
    const QString ca = certificateBlock(Deployment::openVpnCertificateAuthority());
    const QString staticKey = staticKeyBlock(Deployment::openVpnStaticKey());
    if (ca.isEmpty() || staticKey.isEmpty()) {
        qCritical().noquote() << "VaxoProcess: The deployment's OpenVPN certificate authority or static key is"
                              << "missing or malformed";
        return QString();
    }

    // The assignment destroys the file object of an earlier call. The checks above come first, so
    // refused input leaves that earlier object in place.
    m_configFile = Utils::createTemporaryFile(tcp ? kTcpTemplate : kUdpTemplate);
    if (!m_configFile)
        return QString();

    // OpenVPN gets one remote line per port, in list order: ports 1194 and 443 give two lines with
    // the same address.
    QString remotes;
    for (int port : ports)
        remotes += QStringLiteral("remote %1 %2").arg(serverAddress).arg(port) + QLatin1Char('\n');
    QString text = QString::fromUtf8(m_configFile->readAll());
    // Deployment data first: its checked form cannot hold a placeholder.
    text.replace(QStringLiteral("%ca%"), ca);
    text.replace(QStringLiteral("%static-key%"), staticKey);
    text.replace(QStringLiteral("%remotes%"), remotes);

    text.replace(QStringLiteral("%encryption%"), encryptionLine());
    qDebug().noquote() << "VaxoProcess: Option dhcp-renew is set:" << Utils::boolToString(true);

    m_logPath = m_logPathSource ? m_logPathSource() : QString();
    if (m_logPath.isEmpty()) {
        qCritical().noquote() << "VaxoProcess: OpenVPN log path is empty";
        return QString();
    }
    qDebug().noquote() << "VaxoProcess: OpenVPN log path:" << m_logPath;

    const QString special = Deployment::specialServerAddress();
    if (!special.isEmpty() && serverAddress == special) {
        // tls-crypt takes no key direction, so that option goes when the block is renamed. The
        // opening and closing tags must change together, or the inline key block would not be
        // closed.
        text.remove(QRegularExpression(QStringLiteral("key-direction\\s+1")));
        text.replace(QStringLiteral("<tls-auth>"), QStringLiteral("<tls-crypt>"));
        text.replace(QStringLiteral("</tls-auth>"), QStringLiteral("</tls-crypt>"));
    }

    text.replace(QStringLiteral("%extra%"), extraLines());

    const QByteArray bytes = text.toLocal8Bit();
    // readAll left the position at the end and truncating does not move it, so the seek is needed
    // to write from the start. The length is compared in encoded bytes, not characters. The flush
    // matters because the file stays open here while its path is handed out.
    if (!m_configFile->resize(0) || !m_configFile->seek(0) || m_configFile->write(bytes) != bytes.size()
        || !m_configFile->flush()) {
        qCritical().noquote() << "VaxoProcess: Cannot write the configuration file:" << m_configFile->fileName()
                              << m_configFile->errorString();
        return QString();
    }

    qDebug().noquote() << QStringLiteral("VaxoProcess: Unpack configuration: '%1', encryption: '%2'")
                                  .arg(QFileInfo(*m_configFile).absoluteFilePath(), m_settings->encryptionName());
    return m_configFile->fileName();
}

QString OpenVpnProvider::encryptionLine() const
{
    // This choice remains for any setting other than 0 and 2. encryptionDefault() is asked first
    // and wins, so encryption() is then not looked at.
    QString cipher = QStringLiteral("AES-256-GCM");
    if (m_settings->encryptionDefault()) {
        cipher = QStringLiteral("CHACHA20-POLY1305");
    } else if (m_settings->encryption() == 0) {
        cipher = QStringLiteral("AES-128-GCM");
    } else if (m_settings->encryption() == 2) {
        cipher = QStringLiteral("CHACHA20-POLY1305");
    }
    return QStringLiteral("data-ciphers ") + cipher + QLatin1Char('\n');
}

QString OpenVpnProvider::extraLines() const
{
    QString lines;
    if (m_ignoreIpV6) {
        // pull-filter drops options pushed by the server that start with the given text, so the
        // tunnel gets neither an IPv6 address nor IPv6 routes from it.
        lines += QStringLiteral("pull-filter ignore \"ifconfig-ipv6\"\n");
        lines += QStringLiteral("pull-filter ignore \"route-ipv6\"\n");
    }
    if (m_settings->winTun())
        lines += QStringLiteral("windows-driver wintun\n");
    return lines;
}

QString OpenVpnProvider::signalFromLog(QString line, bool* inStatisticsBlock)
{
    // Tested before anything else, so text inside a statistics block never raises a signal. The
    // END line is swallowed as well. The caller must pass the same flag for successive lines of
    // one log.
    if (*inStatisticsBlock) {
        if (line.startsWith(QLatin1String("END")))
            *inStatisticsBlock = false;
        return QString();
    }
    if (line.startsWith(QLatin1String("OpenVPN STATISTICS"))) {
        *inStatisticsBlock = true;
        return QString();
    }
    // The first match wins, so the order of the tests counts: a MANAGEMENT line holding both
    // ASSIGN_IP and AUTH yields management_assign_ip.
    const bool management = line.contains(QLatin1String("MANAGEMENT"));
    if (management && line.contains(QLatin1String("ASSIGN_IP")))
        return QStringLiteral("management_assign_ip");
    if (management && line.contains(QLatin1String("AUTH")))
        return QStringLiteral("management_auth");
    if (management && line.contains(QLatin1String("GET_CONFIG")))
        return QStringLiteral("management_get_config");
    // Lower-casing a copy lets AUTH_FAILED match in any case.
    if (line.toLower().contains(QLatin1String("auth_failed")))
        return QStringLiteral("auth_error");
    if (line.contains(QLatin1String("exiting due to fatal error")))
        return QStringLiteral("fatal_error");
    if (line.contains(QLatin1String("initialization sequence completed with errors")))
        return QStringLiteral("init_error");
    if (line.contains(QLatin1String("netsh.exe interface ipv6 set address:"))
        && line.contains(QLatin1String("ifconfig inet6 failed")))
        return QStringLiteral("inet6_error");
    if (line.contains(QLatin1String("no buffer space available")))
        return QStringLiteral("buffer_error");
    // An empty result means the line carries no signal.
    return QString();
}

} // namespace Vaxo
} // namespace Vaxon
