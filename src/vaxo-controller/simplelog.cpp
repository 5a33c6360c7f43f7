/*
 * Routes Qt's messages into a log file and to standard output. A successful init prepares the
 * folder, opens the file, ties the shared stream to it and then installs messageHandler, which
 * writes through that same static stream for the rest of the run.
 */
#include "simplelog.h"

#include <QDir>
#include <QtDebug>

#include <cstdio>

#include "platform/system_paths.h"
#include "platform/user_files.h"

namespace Vaxon::Controller {

namespace {

constexpr qint64 kMaxAppendSize = 1048576;

} // namespace

QFile SimpleLog::s_file;
QTextStream SimpleLog::s_stream;
QString SimpleLog::s_fileName;

QString SimpleLog::logDirectory()
{
    // The machine-wide application data folder plays the part of ProgramData.
    return QString::fromStdString(platform::sharedLogDirectory());
}

bool SimpleLog::init(const QString& fileName, bool append)
{
    const QString directory = logDirectory();
    // The service's log folder, kept as the system's logs are.
    std::string why;
    if (!platform::prepareLogDirectory(why)) {
        qWarning() << "Debug: init: log directory doesn't exist or mkpath command error:" << directory;
        return false;
    }

    s_fileName = fileName;
    // qFormatLogMessage in messageHandler applies this pattern; the copy sent to standard output
    // bypasses it.
    qSetMessagePattern("[%{time yyyy-MM-dd hh:mm:ss.zzz}|%{type}] %{message}");

    s_file.setFileName(QDir(directory).filePath(fileName));
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    // A file of exactly 1048576 bytes is still continued; one byte more and it starts empty.
    if (append && s_file.exists() && s_file.size() <= kMaxAppendSize)
        mode |= QIODevice::Append;
    else
        mode |= QIODevice::Truncate;
    if (!s_file.open(mode))
        return false;
    platform::secureLogFile(s_file.handle());

    s_stream.setDevice(&s_file);
    // Installed last, because the handler writes to s_stream, which needs its open file by then.
    qInstallMessageHandler(&SimpleLog::messageHandler);
    return true;
}

void SimpleLog::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    s_stream << qFormatLogMessage(type, context, message) << '\n';
    // Flushed per message, so a run that ends abruptly keeps the lines logged so far.
    s_stream.flush();
    const QByteArray bare = message.toLocal8Bit();
    std::fwrite(bare.constData(), 1, static_cast<std::size_t>(bare.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace Vaxon::Controller
