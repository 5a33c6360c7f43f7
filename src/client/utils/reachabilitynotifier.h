#pragma once

#include "common/singleton.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace Vaxon {

class NetworkAnalyzer;

// Relays the network watch to the application, and the application's requests to the watch.
// The watch's changes arrive queued from its thread, so the application handles them on the
// main thread.
class ReachabilityNotifier : public QObject, public singleton<ReachabilityNotifier> {
    Q_OBJECT
public:
    // The one notifier. Until it has an analyzer, each call takes the one published by main.
    static ReachabilityNotifier& instance();

signals:
    void stateChanged(bool online, bool isRouteChange);

public slots:
    void reset();
    void setVpnIP(const QString& ip);
    void emitNotify(bool online, bool isRouteChange);

private:
    friend class singleton<ReachabilityNotifier>;
    ReachabilityNotifier() = default;

    void attachPublishedAnalyzer();

    QPointer<NetworkAnalyzer> m_analyzer; // cleared by itself when the analyzer goes away
};

} // namespace Vaxon
