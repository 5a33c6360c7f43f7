/*
 * Runs a thread that blocks on the restore listener and emits showOnTop for each signal, until it
 * is interrupted or a wait fails.
 */
#include "app/restoreeventpoll.h"

#include <QDebug>

#include <atomic>

namespace Vaxon {

RestoreEventPoll::RestoreEventPoll(std::unique_ptr<platform::RestoreListener> listener, QObject* parent)
    : QThread(parent), m_listener(std::move(listener))
{
}

RestoreEventPoll::~RestoreEventPoll()
{
    // The thread uses both members, so it must have ended before they are destroyed.
    stop();
    wait();
}

void RestoreEventPoll::stop()
{
    // The flag comes first, because the woken loop tests it next.
    requestInterruption();
    m_interrupter.trigger();
}

void RestoreEventPoll::run()
{
    while (!isInterruptionRequested()) {
        int error = 0;
        switch (m_listener->wait(-1, &m_interrupter, error)) {
        case platform::RestoreListener::Wait::Signalled:
            emit showOnTop();
            break;
        case platform::RestoreListener::Wait::Timeout:
            break;
        case platform::RestoreListener::Wait::Failed:
            qWarning().noquote() << "RestoreEventPoll: wait failed, error" << error;
            return;
        }
    }
}

} // namespace Vaxon
