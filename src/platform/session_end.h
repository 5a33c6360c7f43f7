#pragma once

#include <QObject>

#include <memory>

// The end of the desktop session as the desktop program hears of it (Windows: the session
// manager's query to every window before the session ends). On Linux the session's end, and
// `systemctl --user stop`, reach the program as SIGTERM; a terminal that closes sends SIGHUP.
// Built as a library of its own (vaxo-platform-session), linked by the desktop program only.
namespace platform {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject* parent = nullptr);
    // Gives the signals their earlier handling back.
    ~SessionEnd() override;

    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // From now on the signals no longer end the process at once: each is told through `ending`
    // on this object's thread. False when they cannot be caught (the process then ends on them
    // as before). One object of the process listens at a time.
    bool start();

signals:
    // The session ends; `signalName` says how it was told ("SIGTERM" or "SIGHUP").
    void ending(const QString& signalName);

private:
    void onReadable();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
