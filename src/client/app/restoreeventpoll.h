#pragma once

#include "platform/local_pipe.h"
#include "platform/single_instance.h"

#include <QThread>

#include <memory>

namespace Vaxon {

// Waits on the restore event for as long as the program runs, so that a second start of the
// program can bring the running window to the front. Its owner stops and waits for it.
class RestoreEventPoll : public QThread {
    Q_OBJECT
public:
    explicit RestoreEventPoll(std::unique_ptr<platform::RestoreListener> listener, QObject* parent = nullptr);
    ~RestoreEventPoll() override;

    // Ends the wait; run() returns soon after.
    void stop();

signals:
    void showOnTop();

protected:
    void run() override;

private:
    std::unique_ptr<platform::RestoreListener> m_listener;
    platform::Interrupter m_interrupter;
};

} // namespace Vaxon
