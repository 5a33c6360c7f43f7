/*
 * Runs one program to its end or its timeout and reports the outcome in a ToolRun, whose defaults
 * describe a program that never started.
 */
#include "toolrun.h"

namespace Vaxon::Controller {

ToolRun ToolRun::run(const QString& program, const QStringList& arguments, int finishTimeoutMs,
                     QProcess::ProcessChannelMode channels)
{
    ToolRun result;
    if (program.isEmpty())
        return result;
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartTimeoutMs))
        return result;
    result.started = true;
    // A tool that reads its input now meets the end of it instead of waiting until the timeout.
    process.closeWriteChannel();
    // A tool that ended before the wait began counts as finished in time.
    result.finished = process.waitForFinished(finishTimeoutMs) || process.state() == QProcess::NotRunning;
    // Read before the kill, so a timed-out tool still yields its partial output; its exitCode
    // stays -1.
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (!result.finished) {
        process.kill();
        process.waitForFinished(kFinishTimeoutMs);
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    return result;
}

} // namespace Vaxon::Controller
