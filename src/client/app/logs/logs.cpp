#include "app/logs/logs.h"

#include "app/logs/networkreport.h"
#include "app/logs/ziparchive.h"
#include "common/log_text.h"
#include "platform/network_report.h"
#include "platform/system_paths.h"
#include "utils/utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace Vaxon {

namespace {

// Plain literals: the handler may still run while the process's static objects are destroyed.
constexpr QLatin1String kStampFormat("yyyy-MM-dd--hh-mm-ss");
constexpr QLatin1String kClientLogSuffix("client.log");
constexpr QLatin1String kTunnelLogSuffix("vaxo.log");
constexpr QLatin1String kLogsFolder("logs");
constexpr QLatin1String kMessagePattern("[%{time yyyy-MM-ddThh:mm:ss.zzz}|%{type}] %{message}");
// The pattern's time up to its milliseconds.
constexpr QLatin1String kRecordSecondFormat("yyyy-MM-ddThh:mm:ss.");
constexpr QLatin1String kDroppedMessage("QObject::startTimer: Timers cannot have negative intervals");
constexpr int kKeptFilesPerKind = 30;
constexpr int kReloadLimit = 1000;

constexpr int kNetworkDumpTimeoutMs = 7000;
constexpr int kArchiveMaxFilesPerFolder = 10;
constexpr qint64 kArchiveMaxFileSize = 5242880;

// The time of a record as the message pattern's %{time yyyy-MM-ddThh:mm:ss.zzz} gives it: local
// time, in the digits of the system's locale. The toolkit formats the pattern's time anew for
// every record, and every local time it makes has the C library look at the time zone file again
// (three times a record): most of what a record cost. Here the text of a second is made once, by
// the same conversion; a record of that second only adds its milliseconds. A change of TZ is seen
// at the next record, a change of the machine's zone (the file) at the next second.
class RecordTime {
public:
    QString now()
    {
        const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
        const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
        const char* zone = std::getenv("TZ");
        const bool sameZone = zone ? m_hasZone && m_zone == zone : !m_hasZone;
        if (second != m_second || !sameZone) {
            m_second = second;
            m_hasZone = zone != nullptr;
            m_zone = zone ? zone : "";
            m_secondText = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).toString(kRecordSecondFormat);
            m_zeroDigit = QLocale::system().zeroDigit().unicode();
        }
        const int milliseconds = static_cast<int>(msecs - second * 1000);
        const QChar fraction[] = { QChar(m_zeroDigit + milliseconds / 100), QChar(m_zeroDigit + milliseconds / 10 % 10),
                                   QChar(m_zeroDigit + milliseconds % 10) };
        return m_secondText + QString(fraction, 3);
    }

private:
    qint64 m_second = std::numeric_limits<qint64>::min();
    bool m_hasZone = false;
    std::string m_zone;
    QString m_secondText;
    ushort m_zeroDigit = '0';
};

// The process-wide logger; `mutex` serialises every write, init and separator.
struct LogState {
    QMutex mutex;
    QFile file;
    QTextStream stream;
    QString clientLogName;
    QString tunnelLogName;
    int reloads = 0;
    QtMessageHandler previousHandler = nullptr;
    RecordTime time;
};

// Never destroyed: messages may arrive until the very end of the process, and every record is
// flushed as it is written, so nothing waits for a destructor.
LogState& logState()
{
    static LogState* const state = new LogState;
    return *state;
}

// The support archive's private folder, kept until it has been sent.
struct ArchiveState {
    QMutex mutex;
    std::unique_ptr<QTemporaryDir> folder;
    QString path;
};

ArchiveState& archiveState()
{
    static ArchiveState state;
    return state;
}

// A message written while the handler already writes on this thread (the toolkit warning about
// a failing device, say) would wait for the lock this thread holds.
thread_local bool t_inHandler = false;

// One record per line whatever a message holds: a line feed from a peer's text could otherwise
// start a record that looks like the program's own.
QString oneLine(const QString& message)
{
    for (const QChar c : message) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            return QString::fromStdString(escapeForLog(message.toStdString(), LogBackslash::Keep));
    }
    return message;
}

QLatin1String typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QLatin1String("debug");
    case QtInfoMsg:
        return QLatin1String("info");
    case QtWarningMsg:
        return QLatin1String("warning");
    case QtCriticalMsg:
        return QLatin1String("critical");
    case QtFatalMsg:
        return QLatin1String("fatal");
    }
    return QLatin1String("debug");
}

// Writes one record, formatted as kMessagePattern says, and flushes; the caller holds the mutex
// and checked the file.
void writeRecord(LogState& state, QtMsgType type, const QString& message)
{
    state.stream << '[' << state.time.now() << '|' << typeName(type) << "] " << oneLine(message) << '\n';
    state.stream.flush();
}

// Deletes every file of `suffix` beyond the newest kKeptFilesPerKind; `files` is newest first.
void prune(const QFileInfoList& files, const QString& suffix)
{
    int seen = 0;
    for (const QFileInfo& file : files) {
        if (file.completeSuffix() != suffix)
            continue;
        if (++seen > kKeptFilesPerKind)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace

Logs::Logs(QObject* parent)
    : QObject(parent)
{
}

bool Logs::init()
{
    LogState& state = logState();
    QString warning;
    {
        QMutexLocker lock(&state.mutex);
        const QString appData = Utils::appDataLocation();
        QDir dir(appData);
        if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
            warning = QStringLiteral("Debug: init: log directory doesn't exist or mkpath command error: %1").arg(appData);
        } else if (!QFileInfo(dir, kLogsFolder).isDir() && !dir.mkdir(kLogsFolder)) {
            warning = QStringLiteral("Debug: init: log directory doesn't exist or mkdir command error: %1 %2")
                              .arg(appData, kLogsFolder);
        } else if (!dir.cd(kLogsFolder)) {
            warning = QStringLiteral("Debug: init: cd command error: %1 %2").arg(appData, kLogsFolder);
        } else {
            const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
            prune(files, kClientLogSuffix);
            prune(files, kTunnelLogSuffix);

            const QString stamp = QDateTime::currentDateTime().toString(kStampFormat);
            state.clientLogName = QStringLiteral("%1.%2").arg(stamp, kClientLogSuffix);
            state.tunnelLogName = QStringLiteral("%1.%2").arg(stamp, kTunnelLogSuffix);

            qSetMessagePattern(kMessagePattern);

            if (state.file.isOpen()) {
                state.stream.setDevice(nullptr);
                state.file.close();
            }
            state.stream.resetStatus();
            state.file.setFileName(dir.absoluteFilePath(state.clientLogName));
            if (!state.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                return false;
            state.stream.setDevice(&state.file);
            const QtMessageHandler previous = qInstallMessageHandler(&Logs::messageHandler);
            if (previous != &Logs::messageHandler)
                state.previousHandler = previous;
            return true;
        }
    }
    // Outside the lock: the message may reach a handler of ours that takes it.
    qWarning().noquote() << warning;
    return false;
}

void Logs::messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(kDroppedMessage))
        return;
    if (t_inHandler)
        return;
    t_inHandler = true;

    LogState& state = logState();
    QMutexLocker lock(&state.mutex);
    if (state.file.isOpen()) {
        writeRecord(state, type, message);
        if (state.stream.status() == QTextStream::WriteFailed && state.reloads < kReloadLimit) {
            qInstallMessageHandler(state.previousHandler);
            state.stream.setDevice(nullptr);
            state.stream.resetStatus();
            state.file.close();
            ++state.reloads;
            lock.unlock();
            init();
            lock.relock();
            // The record whose write failed goes into the new file, after the note of the reload.
            if (state.file.isOpen()) {
                writeRecord(state, QtWarningMsg, QStringLiteral("--- Reloading log file ---"));
                writeRecord(state, type, message);
            }
        }
    }
    t_inHandler = false;
}

void Logs::writeSeparator(const QString& text)
{
    static const QString separator(64, QLatin1Char('-'));
    LogState& state = logState();
    QMutexLocker lock(&state.mutex);
    if (!state.file.isOpen())
        return;
    for (const QString& line : { separator, separator, separator, text, separator, separator, separator })
        writeRecord(state, QtDebugMsg, line);
}

QString Logs::logDirectory()
{
    const QString appData = Utils::appDataLocation();
    QDir dir(appData);
    if (appData.isEmpty() || !dir.cd(kLogsFolder)) {
        qWarning().noquote() << "Debug: log directory doesn't exist or cd command error" << appData;
        return QString();
    }
    return dir.absolutePath();
}

QString Logs::tunnelLogPath()
{
    const QString appData = Utils::appDataLocation();
    QDir dir(appData);
    if (appData.isEmpty() || !dir.cd(kLogsFolder)) {
        qWarning().noquote() << "Debug: log directory doesn't exist or cd command error:" << appData;
        return QString();
    }
    QString name;
    {
        QMutexLocker lock(&logState().mutex);
        name = logState().tunnelLogName;
    }
    return name.isEmpty() ? QString() : dir.absoluteFilePath(name);
}

void Logs::dumpNetworkInterfaces()
{
    const QString folder = logDirectory();
    if (folder.isEmpty())
        return;
    QList<QStringList> commands;
    for (const std::vector<std::string>& command : platform::networkReportCommands()) {
        QStringList arguments;
        for (const std::string& argument : command)
            arguments << QString::fromStdString(argument);
        commands << arguments;
    }
    if (commands.isEmpty())
        qDebug().noquote() << "Logs: No network tool found for netif.txt";
    NetworkReport::write(folder + QStringLiteral("/netif.txt"), commands, kNetworkDumpTimeoutMs);
}

bool Logs::createLogArchive(QString& base64)
{
    removeLogArchive();

    // Windows keeps the service's logs under ProgramData; here the common application data.
    QString serviceLogs = QString::fromStdString(platform::sharedLogDirectory());
    if (platform::commonAppDataPath().empty()) {
        qWarning().noquote() << "Logs: Cannot find 'ProgramData' path!";
        serviceLogs.clear();
    }
    const QString programFolder = QString::fromStdString(platform::programDirectory());
    const QString installerLog =
            programFolder.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(programFolder, "InstallationLog.txt");

    // The system's temporary folder is shared by every user: the archive gets a folder of its
    // own (mode 0700) in it.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vaxologs-XXXXXX"));
    if (!folder->isValid()) {
        qDebug().noquote() << "Logs: Cannot create a folder for the ZIP archive:" << folder->errorString();
        qDebug().noquote() << "Logs: Cannot create ZIP archive!";
        return false;
    }
    const QString path = QStringLiteral("%1/vaxologs-%2.zip")
                                 .arg(folder->path(), QDateTime::currentDateTime().toString(kStampFormat));

    ZipArchive archive;
    if (!archive.create({ logDirectory(), serviceLogs, installerLog }, path, QStringLiteral("VAXO logs"),
                        kArchiveMaxFilesPerFolder, kArchiveMaxFileSize)) {
        qDebug().noquote() << "Logs: Cannot create ZIP archive!";
        return false;
    }
    const QByteArray bytes = archive.data();
    base64 = QString::fromLatin1(bytes.toBase64());
    qDebug().noquote() << QStringLiteral("Logs: Created ZIP with size: %1, base64 size: %2")
                                  .arg(bytes.size())
                                  .arg(base64.size());

    ArchiveState& state = archiveState();
    QMutexLocker lock(&state.mutex);
    state.folder = std::move(folder);
    state.path = path;
    return true;
}

void Logs::removeLogArchive()
{
    ArchiveState& state = archiveState();
    QMutexLocker lock(&state.mutex);
    if (!state.folder)
        return;
    state.folder.reset();
    state.path.clear();
}

QString Logs::logArchivePath()
{
    ArchiveState& state = archiveState();
    QMutexLocker lock(&state.mutex);
    return state.path;
}

} // namespace Vaxon
