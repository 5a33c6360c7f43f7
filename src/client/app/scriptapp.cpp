/*
 * Gives the pages' scripts the program version, facts about the system and a way to open the log
 * folder.
 */
#include "app/scriptapp.h"

#include "app/logs/logs.h"

#include <QDebug>
#include <QDesktopServices>
#include <QSysInfo>
#include <QUrl>

namespace Vaxon {

ScriptApp::ScriptApp(QObject* parent) : QObject(parent)
{
    // Filled once, because the property is declared CONSTANT and has no change signal.
    m_platform.insert(QStringLiteral("platform"), QSysInfo::productType());
    m_platform.insert(QStringLiteral("version"), QSysInfo::productVersion());
    m_platform.insert(QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture());
}

QString ScriptApp::version() const
{
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    return QStringLiteral(VAXO_APP_VERSION);
}

void ScriptApp::openLogsFolder()
{
    const QString path = Logs::logDirectory();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qWarning().noquote() << "ScriptApp: can't open path" << path;
}

} // namespace Vaxon
