#pragma once

#include "platform/local_pipe.h"
#include "utils/ipcbase.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vaxon {
namespace Utils {

// The pipe client: opens the service pipe and reads it on a worker thread of its own, handing
// each message to the message callback there; sends from the caller's thread.
class IPCWin : public QObject, public IPCBase {
    Q_OBJECT
public:
    // `pipePath` defaults to the service pipe under the system root.
    explicit IPCWin(QObject* parent = nullptr, std::string pipePath = std::string());
    ~IPCWin() override;

    bool start(void* user, MessageCallback onMessage, DisconnectCallback onDisconnect) override;
    bool stop() override;
    bool isConnected() override;
    std::uint64_t send(const QString& message) override;

    // The pause after a failed open, so that a missing service is not hammered.
    void setOpenRetryPause(int milliseconds) { m_openRetryPauseMs = milliseconds; }

signals:
    void fireConnected();
    void fireDisconnected();

public slots:
    void onDissconnected();

private:
    void connectAndRead();
    void readLoop();
    void pauseAfterFailedOpen();
    void shutdown();
    void closePipe();

    std::string m_pipePath;
    std::thread m_worker;
    // Guards m_pipe: the worker closes it while the main thread may be sending on it.
    std::mutex m_pipeMutex;
    platform::PipeConnection m_pipe;
    platform::Interrupter m_interrupter;
    // The pause after a failed open ends early when stop() asks.
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_stopRequested = false;

    void* m_user = nullptr;
    MessageCallback m_onMessage = nullptr;
    DisconnectCallback m_onDisconnect = nullptr;

    bool m_buffersReady = false;
    std::vector<std::uint8_t> m_readBuffer;
    std::atomic<bool> m_connected { false };
    int m_openRetryPauseMs = 3000;
};

} // namespace Utils
} // namespace Vaxon
