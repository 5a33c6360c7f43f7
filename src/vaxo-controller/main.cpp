// vaxo-controller: the network setup tool. One command per run; the exit code is its answer.
#include <QCoreApplication>
#include <QFileInfo>

#include "commands.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return Vaxon::Controller::runCommand(programName, arguments);
}
