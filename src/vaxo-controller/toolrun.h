#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace Vaxon::Controller {

// One run of an outside tool, started by absolute path with an argument vector and waited for.
struct ToolRun {
    static constexpr int kStartTimeoutMs = 30000;
    static constexpr int kFinishTimeoutMs = 30000;

    // Starts `program`; when it started, waits up to `finishTimeoutMs` for it and reads what it
    // wrote. A tool still running after that is ended, so no child outlives the run.
    static ToolRun run(const QString& program, const QStringList& arguments,
                       int finishTimeoutMs = kFinishTimeoutMs,
                       QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);

    bool started = false;
    bool finished = false;
    QString output;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
};

} // namespace Vaxon::Controller
