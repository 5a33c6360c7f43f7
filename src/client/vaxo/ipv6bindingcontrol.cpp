/*
 * Asks the service to set the IPv6 binding of the network adapters one way for a connection, and
 * later to put the user's own bindings back. A switch takes a snapshot unless one is held, writes
 * it to the state file and then sends the requests; a restore sends the snapshot and drops the
 * file once the service link is up. The constructor runs the same restore for a file left by an
 * earlier run, the destructor unless the keep flag is set. The flags about the last switch and
 * restore decide how far the next snapshot may believe the binding tool's report.
 */
#include "vaxo/ipv6bindingcontrol.h"

#include "utils/daemonproxybase.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

namespace Vaxon {
namespace Vaxo {

namespace {

// Shared by the whole process and read in the destructor alone; it does not hold back a direct
// restore().
bool g_keepOnExit = false;

const QString kRequestPrefix = QStringLiteral("setup ms_tcpip6 ");
// The leading '#' makes loadState() skip this line.
const QString kStateHeader = QStringLiteral("# IPv6 bindings of the network adapters, to be given back");

// The ids travel in a request that the service and the setup tool parse as root: only the
// shape of an adapter instance id is let through.
bool isAdapterId(const QString& text)
{
    // The comma and colon that separate the entries of a request, and the space that separates the
    // words of the state file, cannot occur inside a text of this shape.
    static const QRegularExpression shape(QStringLiteral(
            "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return shape.match(text).hasMatch();
}

// These words go into the requests and into the state file; loadState() compares with the same
// two, so a change here must be made there too.
QString word(bool enable)
{
    return enable ? QStringLiteral("enable") : QStringLiteral("disable");
}

} // namespace

Ipv6BindingControl::Ipv6BindingControl(Utils::DaemonProxyBase* channel, const QString& stateFile)
    : m_channel(channel)
    , m_stateFile(stateFile.isEmpty() ? defaultStateFile() : stateFile)
    , m_nvspbindPath(defaultNvspbindPath())
{
    // loadState() fills the members that restore() sends from, so the two must run in this order.
    if (loadState()) {
        qDebug().noquote() << "Ipv6BindingControl: IPv6 bindings saved by an earlier run are given back";
        restore();
    }
}

Ipv6BindingControl::~Ipv6BindingControl()
{
    // With the flag set, a snapshot that is still held stays in the state file, and the next run
    // gives it back.
    if (!g_keepOnExit)
        restore();
    // The channel may outlive this object, and the connected handler captures `this`.
    QObject::disconnect(m_removeWhenSent);
}

void Ipv6BindingControl::setKeepOnExit(bool keep)
{
    g_keepOnExit = keep;
}

QString Ipv6BindingControl::defaultNvspbindPath()
{
    // Any other architecture gets an empty path; the tool then fails to start and readBindings()
    // returns no adapters.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    const QString folder = QCoreApplication::applicationDirPath();
    if (architecture == QLatin1String("i386"))
        return folder + QStringLiteral("/openvpn/x86/bin/nvspbind");
    if (architecture == QLatin1String("x86_64"))
        return folder + QStringLiteral("/openvpn/x64/bin/nvspbind");
    return QString();
}

QString Ipv6BindingControl::defaultStateFile()
{
    return QDir(Utils::appDataLocation()).filePath(QStringLiteral("ipv6-bindings"));
}

Ipv6BindingControl::Bindings Ipv6BindingControl::parseReport(const QString& report)
{
    // Group 1 is the adapter id; two lines and a heading that ends with a colon follow; group 6 is
    // the run of binding lines. Each line needs at least one character before its "\r\n", so an
    // empty line ends the block.
    static const QRegularExpression block(QStringLiteral(
            "(\\{........-....-....-....-............\\})(\\r\\n)(.+\\r\\n)(.+\\r\\n)(.+:\\r\\n)((.+\\r\\n)+)"));
    Bindings bindings;
    auto blocks = block.globalMatch(report);
    while (blocks.hasNext()) {
        const QRegularExpressionMatch match = blocks.next();
        const QString id = match.captured(1);
        // The block pattern takes any characters between the dashes; this check insists on
        // hexadecimal digits.
        if (!isAdapterId(id)) {
            qWarning().noquote() << "Ipv6BindingControl: Not an adapter id, skipped:" << id;
            continue;
        }
        const QStringList lines =
                match.captured(6).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            // An adapter with no ms_tcpip6 line gets no entry, so a switch leaves it alone.
            if (!line.contains(QLatin1String("ms_tcpip6")))
                continue;
            if (line.contains(QLatin1String("enabled")))
                bindings[id] = true;
            else if (line.contains(QLatin1String("disabled")))
                bindings[id] = false;
        }
    }
    return bindings;
}

QString Ipv6BindingControl::bindingList(const Bindings& bindings)
{
    QStringList entries;
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        entries << QStringLiteral("%1:%2").arg(it.key(), word(it.value()));
    return entries.join(QLatin1Char(','));
}

QString Ipv6BindingControl::bindingList(const Bindings& bindings, bool enable)
{
    // The stored values are ignored here; the map only supplies the ids.
    QStringList entries;
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        entries << QStringLiteral("%1:%2").arg(it.key(), word(enable));
    return entries.join(QLatin1Char(','));
}

QStringList Ipv6BindingControl::requests(const QString& list)
{
    // With "{GUID}:disable" entries of 46 characters, a comma between them and the 16 of the
    // prefix, 84 adapters make 16 + 84 * 47 - 1 = 3963 characters and fit; 85 make 4010 and are
    // split.
    if (kRequestPrefix.size() + list.size() <= kMaxRequestLength)
        return { kRequestPrefix + list };
    QStringList result;
    QString current;
    for (const QString& entry : list.split(QLatin1Char(','))) {
        // The 1 is the comma. The test for an empty `current` keeps a single overlong entry from
        // sending a bare prefix ahead of it.
        if (!current.isEmpty() && kRequestPrefix.size() + current.size() + 1 + entry.size() > kMaxRequestLength) {
            result << kRequestPrefix + current;
            current.clear();
        }
        current += (current.isEmpty() ? QString() : QStringLiteral(",")) + entry;
    }
    // The loop stores a group when the next entry does not fit, so the last group is still open
    // here.
    result << kRequestPrefix + current;
    return result;
}

Ipv6BindingControl::Bindings Ipv6BindingControl::readBindings() const
{
    QProcess tool;
    tool.start(m_nvspbindPath, QStringList(), QIODevice::ReadWrite);
    if (!tool.waitForStarted(kToolTimeoutMs)) {
        qWarning().noquote() << "Can't start nvspbind.exe, path:" << m_nvspbindPath << tool.errorString();
        return {};
    }
    // A tool that reads its input gets the end of it at once instead of waiting for a key. Both
    // waits block the calling thread, for at most 30 seconds each.
    tool.closeWriteChannel();
    tool.waitForFinished(kToolTimeoutMs);
    return parseReport(QString::fromLocal8Bit(tool.readAll()));
}

void Ipv6BindingControl::disableIpv6()
{
    switchAll(false);
}

void Ipv6BindingControl::enableIpv6()
{
    switchAll(true);
}

void Ipv6BindingControl::switchAll(bool enable)
{
    // One snapshot of the user's own bindings until they are given back: a second switch
    // before the restore (the other IPv6 choice after a failed attempt) must not take the
    // bindings of the first one for the user's.
    if (!m_saved) {
        Bindings current = readBindings();
        if (m_restoreSent && m_switched) {
            // The restore may not have reached an adapter yet: one that still shows what the
            // last switch set, where the user's own binding is the other, keeps the saved one.
            for (auto it = current.begin(); it != current.end(); ++it) {
                // Example: the user had IPv6 enabled, the last switch disabled it, and the report
                // still says disabled. That equals the last switch and differs from the saved
                // value, so enabled is kept. A report of enabled would be taken as it is.
                const auto saved = m_savedBindings.constFind(it.key());
                if (saved != m_savedBindings.cend() && it.value() == m_lastSwitchEnabled
                    && saved.value() != m_lastSwitchEnabled) {
                    qDebug().noquote() << "Ipv6BindingControl: Adapter" << it.key()
                                       << "still shows the binding of the last connection, the saved one is kept";
                    it.value() = saved.value();
                }
            }
        }
        m_savedBindings = current;
        m_saved = true;
    }
    // Built from the snapshot's ids, so a second switch does not touch an adapter that appeared
    // after the snapshot was taken.
    m_bindingList = bindingList(m_savedBindings, enable);
    m_switched = true;
    m_lastSwitchEnabled = enable;
    m_restoreSent = false;
    // Written before the requests go out: in the other order, a run that ends in between would
    // leave switched adapters without a record.
    saveState();
    send(m_bindingList);
}

void Ipv6BindingControl::restore()
{
    m_bindingList = bindingList(m_savedBindings);
    send(m_bindingList);
    // Only the flag is cleared. The map stays, because switchAll() compares the next report with
    // it.
    m_saved = false;
    m_restoreSent = true;
    // Given to the service: the file has done its job. Kept by the channel for later: the file
    // stays until the bindings really went out, in case this run ends first, and goes then (the
    // channel writes what it kept before it reports the connection). Left in place, it would
    // hand the same bindings back at every later start, over whatever the user set meanwhile.
    if (!m_channel)
        return;
    if (m_channel->hasConnection()) {
        removeState();
    } else if (!m_removeWhenSent) {
        // The handle tests false again after the disconnect, so repeated restores share one
        // pending handler and a later one can set up a new handler.
        m_removeWhenSent = QObject::connect(m_channel.data(), &Utils::DaemonProxyBase::connected, [this] {
            QObject::disconnect(m_removeWhenSent);
            // A switch since then holds bindings that have not been given back.
            if (!m_saved)
                removeState();
        });
    }
}

void Ipv6BindingControl::removeState() const
{
    if (QFile::exists(m_stateFile) && !QFile::remove(m_stateFile))
        qWarning().noquote() << "Ipv6BindingControl: Cannot remove" << m_stateFile;
}

void Ipv6BindingControl::send(const QString& list)
{
    // Without a channel nothing is sent; restore() then returns before it touches the file, which
    // leaves the bindings to the next run.
    if (!m_channel)
        return;
    for (const QString& request : requests(list))
        m_channel->sendCommand(request);
}

void Ipv6BindingControl::saveState() const
{
    QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
    // QSaveFile puts the new content in place at commit(), so a run that ends while writing leaves
    // the former file whole.
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Ipv6BindingControl: Cannot save the bindings to" << m_stateFile << file.errorString();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString text = kStateHeader + QLatin1Char('\n');
    // The file reads, for example, "switched disable" and then one line such as "{GUID} enable"
    // for each adapter: what was set, then what the user had.
    text += QStringLiteral("switched %1\n").arg(word(m_lastSwitchEnabled));
    for (auto it = m_savedBindings.cbegin(); it != m_savedBindings.cend(); ++it)
        text += QStringLiteral("%1 %2\n").arg(it.key(), word(it.value()));
    file.write(text.toUtf8());
    if (!file.commit())
        qWarning().noquote() << "Ipv6BindingControl: Cannot save the bindings to" << m_stateFile << file.errorString();
}

bool Ipv6BindingControl::loadState()
{
    QFile file(m_stateFile);
    // The usual case: no switch is waiting to be undone.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Bindings bindings;
    bool switchedFound = false;
    bool switchedEnabled = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        const bool known = parts.size() == 2
                && (parts.at(1) == QLatin1String("enable") || parts.at(1) == QLatin1String("disable"));
        if (known && parts.at(0) == QLatin1String("switched")) {
            switchedFound = true;
            switchedEnabled = parts.at(1) == QLatin1String("enable");
        } else if (known && isAdapterId(parts.at(0))) {
            bindings[parts.at(0)] = parts.at(1) == QLatin1String("enable");
        } else {
            qWarning().noquote() << "Ipv6BindingControl: Line of" << m_stateFile << "not understood, skipped:" << line;
        }
    }
    // The "switched" line marks a usable file. Without it the members keep their initial values
    // and the constructor sends nothing.
    if (!switchedFound) {
        qWarning().noquote() << "Ipv6BindingControl: No saved bindings in" << m_stateFile;
        return false;
    }
    m_savedBindings = bindings;
    m_saved = true;
    // From here on the object is in the state it would have after making that switch itself, so
    // the restore that follows also prepares the comparison in switchAll().
    m_switched = true;
    m_lastSwitchEnabled = switchedEnabled;
    return true;
}

} // namespace Vaxo
} // namespace Vaxon
