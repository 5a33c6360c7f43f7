/*
 * Runs external programs one after another and gathers their output in memory, then writes it to
 * the file in one go. One deadline spans the whole list, so time used by an early program is
 * missing for later ones; a program that fails or overruns leaves a note in the report and the
 * loop goes on.
 */
#include "app/logs/networkreport.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QProcess>

namespace Vaxon {

bool NetworkReport::write(const QString& filePath, const QList<QStringList>& commands, int timeoutMs)
{
    QByteArray report;
    const QDeadlineTimer deadline(timeoutMs);
    for (const QStringList& command : commands) {
        if (command.isEmpty())
            continue;
        report += "> " + command.join(QLatin1Char(' ')).toUtf8() + '\n';
        if (deadline.hasExpired()) {
            report += "(not run: out of time)\n\n";
            continue;
        }

        QProcess process;
        process.setProgram(command.first());
        process.setArguments(command.mid(1));
        // A program that reads its input gets end of file at once instead of waiting until the
        // deadline.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(int(deadline.remainingTime()))) {
            qDebug().noquote() << "Logs: Cannot run" << command.first() << process.errorString();
            report += "(cannot run: " + process.errorString().toUtf8() + ")\n\n";
            continue;
        }
        if (!process.waitForFinished(int(deadline.remainingTime()))) {
            qDebug().noquote() << "Logs: No answer in" << timeoutMs << "ms from" << command.first();
            process.kill();
            // Waits for the kill to take effect, so the process has ended before its remaining
            // output is read and the object is destroyed.
            process.waitForFinished();
            report += process.readAllStandardOutput();
            report += "\n(ended: out of time)\n\n";
            continue;
        }
        report += process.readAllStandardOutput();
        report += '\n';
    }

    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report) != report.size() || !file.flush()) {
        qDebug().noquote() << "Logs: Cannot write" << filePath << file.errorString();
        return false;
    }
    return true;
}

} // namespace Vaxon
