/*
 * Ends a web reply that outlasts its time limit: the constructor starts a timer on a running
 * reply, and the timer's event closes the reply unless it has finished by then.
 */
#include "app/replytimeout.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimerEvent>

namespace Vaxon {

ReplyTimeout::ReplyTimeout(QNetworkReply* reply, int milliseconds)
    : QObject(reply)
{
    // A reply that finished before its watchdog was made needs none.
    if (reply && reply->isRunning())
        m_timer.start(milliseconds, this);
}

void ReplyTimeout::timerEvent(QTimerEvent* event)
{
    if (!m_timer.isActive() || event->timerId() != m_timer.timerId())
        return;
    // The timer would repeat; stopping it makes this a single shot.
    m_timer.stop();
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(parent());
    if (!reply) {
        qDebug() << "ReplyTimeout: Deleted reply";
        return;
    }
    if (reply->isRunning()) {
        reply->close();
        qDebug().noquote() << QStringLiteral("ReplyTimeout: Reply '%1', cancelled by timer").arg(reply->url().toString());
    }
}

} // namespace Vaxon
