/*
 * Decides at construction whether the installer or another copy of this program is running, and
 * keeps the answers for its getters. The instance lock is held until destruction, and that is how
 * a later copy notices this one. That later copy can then signal the holder through the restore
 * path.
 */
#include "app/runguard.h"

#include "platform/system_facts.h"
#include "vaxo/deployment.h"

#include <QDebug>
#include <QString>

namespace Vaxon {

RunGuard::RunGuard()
{
    const QString installer = Vaxo::Deployment::installerProcessName();
    const std::optional<bool> installerFound = platform::userRunsProgramNamed(installer.toStdString());
    if (!installerFound) {
        // The check stands in for the Windows process list; without a list there is no guard.
        qDebug().noquote() << QStringLiteral("RunGuard: Check processes list, can't start %1").arg("tasklist.exe");
        // Leaving here skips the instance lock too, so both flags stay false.
        return;
    }
    m_installerRunning = *installerFound;

    m_event = platform::restoreSocketPath();
    const std::optional<std::string> lockPath = platform::instanceLockPath();
    if (!lockPath) {
        qWarning() << "RunGuard: No private runtime folder; a second instance cannot be detected";
        return;
    }
    int error = 0;
    switch (m_mutex.acquire(*lockPath, error)) {
    case platform::InstanceLock::Result::Acquired:
        break;
    case platform::InstanceLock::Result::HeldElsewhere:
        m_anotherInstanceRunning = true;
        break;
    case platform::InstanceLock::Result::Failed:
        // Unlike a lock held elsewhere, a failed one leaves the flag false, and start-up goes on
        // as if alone.
        qWarning().noquote() << QStringLiteral("RunGuard: Cannot lock %1, error %2")
                                        .arg(QString::fromStdString(*lockPath))
                                        .arg(error);
        break;
    }
}

RunGuard::~RunGuard()
{
    m_mutex.release();
}

void RunGuard::raiseOtherInstance()
{
    if (!m_anotherInstanceRunning || !m_event)
        return;
    int error = 0;
    if (!platform::signalRestore(*m_event, error))
        qDebug().noquote() << QStringLiteral("RunGuard: The running instance did not answer, error %1").arg(error);
}

} // namespace Vaxon
