#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

namespace Vaxon {

namespace Utils {
class DaemonProxyBase;
}

// The requests written to the service from its construction on whose program has not ended yet:
// what the program waits for before it quits, so that the machine is left as it was found (kill
// switch lifted, route and IPv6 bindings given back) rather than with requests still on their
// way. A request the service never answers ("stopvaxo") is not waited for; a lost link ends
// every wait, as no answer can come any more.
class PendingRequests : public QObject {
    Q_OBJECT
public:
    explicit PendingRequests(Utils::DaemonProxyBase* channel, QObject* parent = nullptr);

    int count() const { return m_ids.size(); }

signals:
    // The last outstanding request ended, or the link was lost.
    void allFinished();

private:
    void onWritten(quint64 id, const QString& cmd);
    void onReply(qint64 id, const QString& process, const QString& payload);
    void onLinkLost();

    QPointer<Utils::DaemonProxyBase> m_channel;
    QSet<quint64> m_ids;
};

} // namespace Vaxon
