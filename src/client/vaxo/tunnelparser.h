#pragma once

#include "vaxo/tunnelconnection.h"

#include <QObject>
#include <QString>

namespace Vaxon {
namespace Vaxo {
namespace Tunnel {

// Reads the lines in which a tunnel reports its pushed settings and state records into the
// process-wide Connection. GUI thread only.
class Parser : public QObject, public Vaxon::singleton<Parser>
{
    Q_OBJECT

public:
    using Vaxon::singleton<Parser>::instance;

    CC_ERROR error() const { return m_error; }
    // The text of the current error; empty for an unknown code.
    QString errorString() const;

public slots:
    void setPushLog(QString pushLog);
    void setStateAssignIpLog(QString stateAssignIpLog);
    void setStateConnectedLog(QString stateConnectedLog);
    void reset();

signals:
    void localIpPushed(QString ip_v4, QString ip_v6);
    void dnsIPv4Pushed(Vaxon::Vaxo::Tunnel::DNS dns_v4);
    void dnsIPv6Pushed(Vaxon::Vaxo::Tunnel::DNS dns_v6);
    void ipv4Assigned(QString ip_v4);
    void ipv6Assigned(QString ip_v6);
    void connected(Vaxon::Vaxo::Tunnel::CONNECTED c);
    void pushReplyParsed(bool ok);
    void pushReplyParseError(Vaxon::Vaxo::Tunnel::CC_ERROR error);

private:
    friend class Vaxon::singleton<Parser>;
    Parser();

    bool parsePush(const QString& text);
    void dump() const;

    CC_ERROR m_error = NoError;
};

} // namespace Tunnel
} // namespace Vaxo
} // namespace Vaxon
