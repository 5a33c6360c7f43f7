#pragma once
// What the test drivers share: commands read from stdin a line at a time on the event loop, and
// output lines stamped with the milliseconds since start, safe to write from any thread.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>

namespace DriverIo {

inline QElapsedTimer& clock()
{
    static QElapsedTimer started;
    return started;
}

// "<ms> <kind> <text>"; call clock().start() first in main.
inline void print(const QString& kind, const QString& text)
{
    static std::mutex outputMutex;
    const QByteArray line = QByteArray::number(clock().elapsed()) + ' ' + kind.toUtf8() + ' ' + text.toUtf8() + '\n';
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Qt's messages as "log:<type>" lines, so tests can wait for the program's own log lines.
inline void logHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static const char* const names[] = { "debug", "warning", "critical", "fatal", "info" };
    print(QStringLiteral("log:") + QLatin1String(names[type]), QString(message).replace(QLatin1Char('\n'), "\\n"));
}

// Hands each complete stdin line to `onLine`; the end of stdin quits the application.
class StdinLines : public QObject {
public:
    explicit StdinLines(std::function<void(const QString&)> onLine, QObject* parent = nullptr)
        : QObject(parent)
        , m_onLine(std::move(onLine))
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &StdinLines::onInput);
    }

private:
    void onInput()
    {
        char chunk[65536];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            m_input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(chunk, int(got));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            m_onLine(line);
        }
    }

    std::function<void(const QString&)> m_onLine;
    QSocketNotifier m_input;
    QByteArray m_pending;
};

} // namespace DriverIo
