#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

namespace Vaxon::Controller {

// The log file of one run of the tool: every Qt message goes to the file with a time stamp and
// its type, and bare to standard output.
class SimpleLog {
public:
    // Opens `fileName` in the shared log folder; when `append` is set and the file is at most
    // 1 MiB it is continued, otherwise it starts empty. True when the log is open.
    static bool init(const QString& fileName, bool append);

    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    static QString logDirectory();

    static QFile s_file;
    static QTextStream s_stream;
    static QString s_fileName;
};

} // namespace Vaxon::Controller
