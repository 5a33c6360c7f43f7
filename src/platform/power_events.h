#pragma once

#include <QObject>

#include <memory>

// The system's sleep and wake-up as the desktop program hears of them (Windows: the power
// broadcasts a window receives). Built as a library of its own (vaxo-platform-power), so that
// only the desktop program links the bus library.
namespace platform {

class PowerEvents : public QObject {
    Q_OBJECT
public:
    explicit PowerEvents(QObject* parent = nullptr);
    ~PowerEvents() override;

    // Starts listening. False when the system's power management cannot be reached (no system
    // bus): the program then never hears of a sleep.
    bool start();
    // What had to be done before the machine sleeps is done: it may sleep now. Until this is
    // called after `suspending`, the sleep waits (for a bounded time the system sets).
    void allowSleep();
    // Whether the sleep currently waits for this program.
    bool holdsSleep() const;

signals:
    // The machine is about to sleep.
    void suspending();
    // The machine woke up again.
    void resumed();

private:
    void takeLock();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
