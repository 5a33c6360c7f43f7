// Makes the support archive as the program does, for the user it runs as, and prints the
// archive's bytes as Base64 text on one line. Exit code 1 when no archive could be made.
#include "app/logs/logs.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("VAXO"));
    if (!Vaxon::Logs::init())
        return 1;
    QString base64;
    if (!Vaxon::Logs::createLogArchive(base64))
        return 1;
    std::printf("%s\n", base64.toLatin1().constData());
    return 0;
}
