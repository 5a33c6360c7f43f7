/*
 * Records through file-level state, because a Qt message handler is a plain function that gets no
 * object: every MessageLog shares one list of lines and one installed handler, and the mutex
 * guards the list.
 */
#include "messagelog.h"

#include <QMutex>
#include <QMutexLocker>

namespace Vaxon {
namespace Testing {

namespace {

QMutex mutex;
QStringList recorded;
QtMessageHandler previous = nullptr;
bool installed = false;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&mutex);
        recorded.append(message);
    }
    // The lock is already released here, so other threads can record while the previous handler is
    // still writing this message.
    if (previous)
        previous(type, context, message);
}

} // namespace

MessageLog::~MessageLog()
{
    if (installed) {
        qInstallMessageHandler(previous);
        installed = false;
    }
}

void MessageLog::start()
{
    // Installed late, from the test: the test framework's own handler is in place by then.
    if (!installed) {
        previous = qInstallMessageHandler(record);
        installed = true;
    }
    clear();
}

void MessageLog::clear()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
}

bool MessageLog::contains(const QString &line) const
{
    QMutexLocker lock(&mutex);
    return recorded.contains(line);
}

QStringList MessageLog::lines() const
{
    QMutexLocker lock(&mutex);
    return recorded;
}

} // namespace Testing
} // namespace Vaxon
