#include "vaxo/vaxoremoteprocess.h"

#include "utils/message.h"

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
    start(QStringLiteral("startvaxo %1 %2 %3 %4")
                  .arg(typeWord(), quoted(configPath), quoted(passwordFilePath), quoted(logPath)));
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
