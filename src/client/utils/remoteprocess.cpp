#include "utils/remoteprocess.h"

#include "utils/message.h"

#include <QDebug>

namespace Vaxon {
namespace Utils {

RemoteProcess::RemoteProcess(const QString& commandName, QObject* parent)
    : QObject(parent), m_commandName(commandName)
{
}

void RemoteProcess::start(const QString& command)
{
    emit executeCommand(command);
    m_state = Starting;
}

void RemoteProcess::stop(const QString& command)
{
    emit executeCommand(command);
}

QString RemoteProcess::errorString() const
{
    qDebug() << "RemoteProcess: errorString";
    return QStringLiteral("RemoteProcess: errorString");
}

bool RemoteProcess::takes(const QString& process) const
{
    // The DNS tool's replies carry the name of the exact command it ran ("setdns..."), so the
    // guard that sent one answers to all of them.
    if (process == m_commandName)
        return true;
    return m_commandName == QLatin1String("setdns") && process.startsWith(QLatin1String("setdns"));
}

void RemoteProcess::onProcessOutput(const QString& process, const QString& payload)
{
    if (!takes(process))
        return;
    const Message message = Message::parsePayload(payload);
    // Signals go out before the state changes: a directly connected slot sees the old state.
    if (message.isFinished()) {
        emit finished(message.code());
        m_state = NotRunning;
    } else if (message.isStarted()) {
        if (message.code() == 0) {
            emit started();
            m_state = Running;
        } else {
            emit error(message.code());
            m_state = NotRunning;
        }
    }
}

} // namespace Utils
} // namespace Vaxon
