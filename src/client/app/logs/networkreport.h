#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Vaxon {

// Collects what a few programs print about the network into one text file for a support archive.
class NetworkReport
{
public:
    // Runs each command (program path first, then its arguments; no shell) in turn and writes
    // their standard output, each under a line naming it, to `filePath`. All of them together
    // get `timeoutMs`: a program still running then is ended, what it printed is kept and the
    // rest are skipped. False when the file cannot be written.
    static bool write(const QString& filePath, const QList<QStringList>& commands, int timeoutMs);
};

} // namespace Vaxon
