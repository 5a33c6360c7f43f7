#include "vaxo/vaxoremoteprocess.h"

#include "utils/message.h"

#include <QDebug>

namespace Vaxon {
namespace Vaxo {

VaxoRemoteProcess::VaxoRemoteProcess(QObject* parent)
    : RemoteProcess(QStringLiteral("openvpn"), parent)
{
}

QString VaxoRemoteProcess::typeWord() const
{
    return m_wireguard ? QStringLiteral("wireguard") : QStringLiteral("openvpn");
}

QString VaxoRemoteProcess::quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void VaxoRemoteProcess::startTunnel(bool wireguard, const QString& configPath, const QString& passwordFilePath,
                                    const QString& logPath)
{
    m_wireguard = wireguard;
    m_tunnelRequest = QStringLiteral("startvaxo %1 %2 %3 %4")
                              .arg(typeWord(), quoted(configPath), quoted(passwordFilePath), quoted(logPath));
    m_tunnelRequestId = 0;
    start(m_tunnelRequest);
}

void VaxoRemoteProcess::forgetTunnelRequest()
{
    m_tunnelRequest.clear();
    m_tunnelRequestId = 0;
}

void VaxoRemoteProcess::onCommandWritten(quint64 id, const QString& cmd)
{
    if (!m_tunnelRequest.isEmpty() && cmd == m_tunnelRequest)
        m_tunnelRequestId = id;
}

void VaxoRemoteProcess::onNumberedReply(qint64 id, const QString& process, const QString& payload)
{
    if (process == commandName() && (m_tunnelRequestId == 0 || quint64(id) != m_tunnelRequestId)) {
        qDebug().noquote() << "VaxoRemoteProcess: Reply of an earlier tunnel program skipped:" << id << process
                           << payload;
        return;
    }
    onProcessOutput(process, payload);
}

void VaxoRemoteProcess::stop(const QString& command)
{
    Q_UNUSED(command)
    start(QStringLiteral("stopvaxo %1").arg(typeWord()));
}

void VaxoRemoteProcess::killTunnel()
{
    start(QStringLiteral("killvaxo %1").arg(typeWord()));
}

void VaxoRemoteProcess::killWireGuard()
{
    start(QStringLiteral("killvaxo wireguard"));
}

void VaxoRemoteProcess::onProcessOutput(const QString& process, const QString& payload)
{
    if (process == QLatin1String("killvaxo") && Utils::Message::parsePayload(payload).isFinished())
        emit allKilled();
    RemoteProcess::onProcessOutput(process, payload);
}

} // namespace Vaxo
} // namespace Vaxon
