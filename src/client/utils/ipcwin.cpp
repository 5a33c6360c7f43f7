#include "utils/ipcwin.h"

#include "platform/system_paths.h"

#include <QDebug>
#include <QEventLoop>

#include <chrono>

namespace Vaxon {
namespace Utils {

namespace {

// Every message any pipe client of this process hands to the pipe raises it by one.
std::atomic<std::uint64_t> sentMessageCount { 0 };

constexpr int kReadSliceMs = 1000;

} // namespace

IPCWin::IPCWin(QObject* parent, std::string pipePath)
    : QObject(parent),
      m_pipePath(pipePath.empty() ? platform::pipeSocketPath("vaxo") : std::move(pipePath))
{
    // The worker emits fireDisconnected; the disconnect callback must run on the owner's thread.
    connect(this, &IPCWin::fireDisconnected, this, &IPCWin::onDissconnected, Qt::QueuedConnection);
}

IPCWin::~IPCWin()
{
    // No log line of its own: at process end the program's log may already be gone.
    shutdown();
}

bool IPCWin::start(void* user, MessageCallback onMessage, DisconnectCallback onDisconnect)
{
    m_connected = false;
    qDebug() << "Windows IPC Start";

    // A worker that has ended but was not stopped still counts; stop() must come in between.
    // The callbacks are not replaced then either: the worker may still be reading them.
    if (m_worker.joinable())
        return false;
    m_user = user;
    m_onMessage = onMessage;
    m_onDisconnect = onDisconnect;

    if (m_interrupter.fd() < 0) {
        qWarning().noquote() << QStringLiteral("OVERLAPPED initialization failed ") + QString::number(errno);
        return false;
    }
    m_interrupter.clear();
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopRequested = false;
    }

    m_readBuffer.assign(platform::pipe_codec::kReadBufferBytes, 0);
    m_buffersReady = true;

    QEventLoop loop;
    connect(this, &IPCWin::fireConnected, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &IPCWin::fireDisconnected, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    m_worker = std::thread(&IPCWin::connectAndRead, this);
    loop.exec();
    return m_connected;
}

bool IPCWin::stop()
{
    m_connected = false;
    qDebug() << "Windows IPC Stop";
    shutdown();
    return true;
}

void IPCWin::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopRequested = true;
    }
    m_connected = false;
    m_stopSignal.notify_all();
    m_interrupter.trigger();
    if (m_worker.joinable())
        m_worker.join();
    closePipe();

    m_buffersReady = false;
    m_readBuffer.clear();
    m_readBuffer.shrink_to_fit();
    // A disconnect notice still queued from the ended worker must not reach a user that may
    // be gone by the time it is delivered.
    m_user = nullptr;
    m_onMessage = nullptr;
    m_onDisconnect = nullptr;
}

bool IPCWin::isConnected()
{
    return m_connected;
}

namespace {
constexpr int kSendWaitMs = 2000;
} // namespace

std::uint64_t IPCWin::send(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    if (bytes.isEmpty()) {
        qWarning() << "Windows IPC Empty request !";
        return 0;
    }
    if (!m_buffersReady) {
        qWarning() << "Windows IPC is not ready !";
        return 0;
    }
    const auto encoded = platform::pipe_codec::encode(std::string_view(bytes.constData(), bytes.size()));
    if (!encoded) {
        qWarning().noquote() << QStringLiteral("Windows IPC: cannot send, because message is longer than ")
                        + QString::number(platform::pipe_codec::kMaxUnits);
        return 0;
    }

    // The kernel copies the message at once, so no buffer of ours stays in use after the call.
    // A service that is slow to read gets the pipe's time-out to make room; a request is never
    // dropped just because the socket's buffer was full for a moment.
    int error = 0;
    std::lock_guard<std::mutex> lock(m_pipeMutex);
    if (!m_pipe.send(*encoded, error, kSendWaitMs)) {
        qWarning().noquote() << QStringLiteral("Pipe WriteFile failed, GLE = ") + QString::number(error);
        return 0;
    }
    return ++sentMessageCount;
}

void IPCWin::onDissconnected()
{
    if (m_onDisconnect)
        m_onDisconnect(m_user);
}

void IPCWin::connectAndRead()
{
    int error = 0;
    platform::PipeConnection pipe = platform::connectPipe(m_pipePath, error);
    if (!pipe.isOpen()) {
        qWarning() << "Cannot open pipe. Wrong handle.";
        pauseAfterFailedOpen();
    } else if (const auto peer = pipe.peer(); !peer || peer->uid != 0) {
        // Only the service, which runs as root, may give this program its replies.
        qWarning().noquote() << QStringLiteral("Pipe server is not trusted (uid %1), closing.")
                                        .arg(peer ? QString::number(peer->uid) : QStringLiteral("unknown"));
    } else {
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            m_pipe = std::move(pipe);
        }
        bool stopping = false;
        {
            // Set under the stop lock so that a stop() that came first is never overruled.
            std::lock_guard<std::mutex> lock(m_stopMutex);
            stopping = m_stopRequested;
            if (!stopping)
                m_connected = true;
        }
        if (!stopping) {
            qDebug() << "Client connected, starting processing.";
            emit fireConnected();
        }
        readLoop();
    }
    emit fireDisconnected();
}

void IPCWin::readLoop()
{
    while (m_connected) {
        std::size_t size = 0;
        int error = 0;
        const platform::PipeRead result = m_pipe.read(m_readBuffer, size, kReadSliceMs, error, &m_interrupter);
        if (result == platform::PipeRead::Timeout)
            continue;
        if (result == platform::PipeRead::Closed) {
            qWarning() << "ReadFile failed. Cannot get result of Async read.";
            break;
        }
        if (result == platform::PipeRead::Failed) {
            qWarning().noquote() << QStringLiteral("ReadFile failed, GLE = ") + QString::number(error);
            break;
        }

        // Only the units that arrived count; a message that does not end within them, or
        // within the protocol's limit, is not a message.
        const std::size_t units = std::min(size / 2, platform::pipe_codec::kMaxUnits);
        bool terminated = false;
        for (std::size_t i = 0; i < units && !terminated; ++i)
            terminated = m_readBuffer[2 * i] == 0 && m_readBuffer[2 * i + 1] == 0;
        if (!terminated) {
            qWarning() << "Pipe message without end ignored.";
            continue;
        }
        if (!m_onMessage)
            continue;
        const std::string text = platform::pipe_codec::decode(m_readBuffer.data(), size);
        qWarning().noquote() << QStringLiteral("Received: ") + QString::fromUtf8(text.data(), int(text.size()));
        m_onMessage(m_user, text.c_str());
    }
    closePipe();
    m_connected = false;
    qDebug() << "Pipe processing exiting.";
}

void IPCWin::pauseAfterFailedOpen()
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    m_stopSignal.wait_for(lock, std::chrono::milliseconds(m_openRetryPauseMs),
                                  [this] { return m_stopRequested; });
}

void IPCWin::closePipe()
{
    std::lock_guard<std::mutex> lock(m_pipeMutex);
    m_pipe.close();
}

} // namespace Utils
} // namespace Vaxon
