// Drives the GUI's service link from the command line: one command per input line, every log
// line and signal as one output line "<ms since start> <kind> <text>".
//
//   channel [interval ms]     create the command channel (DaemonProxyIPC)
//   send <command>            DaemonProxyBase::sendCommand
//   sendlen <n>               sendCommand of a command of n letters "a"
//   emergency                 DaemonProxyBase::emergencyQuit
//   destroy                   delete the channel (printed: "destroyed <ms it took>")
//   ipcstart | ipcstop        the pipe client itself (printed: "ipcstart <result> <ms>")
//   ipcsend <text>            IPCBase::send of the text after the blank ("ipcsend" alone: empty)
//   ipcsendlen <n>            IPCBase::send of n letters "a"
//   process <name>            a RemoteProcess wired to the channel
//   pstart <name> <command>   RemoteProcess::start
//   keychain-write <service> <account> <text> | keychain-read <service> <account>
//   autostart on|off
//   quit
#include "utils/daemonproxyipc.h"
#include "utils/ipccontroller.h"
#include "utils/remoteprocess.h"
#include "utils/utils.h"

#include "driver/driver_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <mutex>

using namespace Vaxon::Utils;

namespace {

using DriverIo::print;

bool sendPipeMessage(void*, const char*)
{
    return true;
}

bool pipeDisconnected(void*)
{
    print("callback", "disconnected");
    return true;
}

class Driver : public QObject {
public:
    Driver() : m_lines([this](const QString& line) { run(line); })
    {
    }

private:
    void run(const QString& line)
    {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == "channel")
            makeChannel(rest.isEmpty() ? 0 : rest.toInt());
        else if (word == "send" && m_channel)
            m_channel->sendCommand(rest);
        else if (word == "sendlen" && m_channel)
            m_channel->sendCommand(QString(rest.toInt(), QLatin1Char('a')));
        else if (word == "emergency" && m_channel)
            m_channel->emergencyQuit();
        else if (word == "destroy" && m_channel)
            destroyChannel();
        else if (word == "ipcstart")
            timed("ipcstart", [] {
                return IPCController::instance().ipc()->start(nullptr, &sendPipeMessage, &pipeDisconnected);
            });
        else if (word == "ipcstop")
            timed("ipcstop", [] { return IPCController::instance().ipc()->stop(); });
        else if (word == "ipcsend")
            print("result", QString::number(IPCController::instance().ipc()->send(rest)));
        else if (word == "ipcsendlen")
            print("result", QString::number(IPCController::instance().ipc()->send(QString(rest.toInt(), 'a'))));
        else if (word == "process")
            makeProcess(rest);
        else if (word == "pstart" && m_processes.contains(rest.section(' ', 0, 0)))
            m_processes[rest.section(' ', 0, 0)]->start(rest.section(' ', 1));
        else if (word == "keychain-write")
            print("result", boolToString(writeToKeychain(line.section(' ', 1, 1), line.section(' ', 2, 2),
                                                         line.section(' ', 3))));
        else if (word == "keychain-read")
            print("result", "[" + readFromKeychain(line.section(' ', 1, 1), line.section(' ', 2, 2)) + "]");
        else if (word == "autostart") {
            setAutostart(rest == "on");
            print("result", "done");
        } else if (word == "quit")
            QCoreApplication::quit();
        else
            print("error", "unknown or unusable command: " + line);
    }

    template <typename F>
    void timed(const char* name, F action)
    {
        QElapsedTimer took;
        took.start();
        const bool result = action();
        print(name, boolToString(result) + ' ' + QString::number(took.elapsed()));
    }

    void makeChannel(int interval)
    {
        m_channel = new DaemonProxyIPC(this);
        if (interval > 0)
            m_channel->setCheckInterval(interval);
        connect(m_channel, &DaemonProxyBase::initialConnectionStatusChanged, this,
                [] { print("signal", "initialConnectionStatusChanged"); });
        connect(m_channel, &DaemonProxyBase::connected, this, [] { print("signal", "connected"); });
        connect(m_channel, &DaemonProxyBase::disconnect, this, [] { print("signal", "disconnect"); });
        connect(m_channel, &DaemonProxyBase::processOutput, this,
                [](const QString& process, const QString& payload) {
                    print("signal", "processOutput " + process + ' ' + payload);
                });
        for (RemoteProcess* process : qAsConst(m_processes))
            wire(process);
    }

    void destroyChannel()
    {
        // deleteLater: the channel may be inside its own nested wait for the pipe.
        auto* took = new QElapsedTimer;
        took->start();
        connect(m_channel, &QObject::destroyed, this, [took] {
            print("destroyed", QString::number(took->elapsed()));
            delete took;
        });
        m_channel->deleteLater();
        m_channel = nullptr;
    }

    void makeProcess(const QString& name)
    {
        auto* process = new RemoteProcess(name, this);
        m_processes.insert(name, process);
        const auto report = [process, name](const QString& what) {
            print("process", name + ' ' + what + " state=" + QString::number(process->state()));
        };
        connect(process, &RemoteProcess::started, this, [report] { report("started"); });
        connect(process, &RemoteProcess::finished, this,
                [report](int code) { report("finished " + QString::number(code)); });
        connect(process, &RemoteProcess::error, this, [report](int code) { report("error " + QString::number(code)); });
        if (m_channel)
            wire(process);
    }

    void wire(RemoteProcess* process)
    {
        connect(process, &RemoteProcess::executeCommand, m_channel, &DaemonProxyBase::sendCommand);
        connect(m_channel, &DaemonProxyBase::processOutput, process, &RemoteProcess::onProcessOutput);
    }

    DriverIo::StdinLines m_lines;
    QPointer<DaemonProxyIPC> m_channel;
    QMap<QString, RemoteProcess*> m_processes;
};

} // namespace

int main(int argc, char** argv)
{
    DriverIo::clock().start();
    qInstallMessageHandler(DriverIo::logHandler);
    QCoreApplication app(argc, argv);
    Driver driver;
    print("ready", QString());
    const int code = app.exec();
    print("exit", QString::number(code));
    return code;
}
