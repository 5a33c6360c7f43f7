#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

namespace Vaxon {
namespace Utils {

// One program that the service runs on the GUI's behalf. It sends its command through the
// command channel (executeCommand -> DaemonProxyBase::sendCommand) and turns the replies that
// carry its name (DaemonProxyBase::processOutput -> onProcessOutput) into started, finished
// and error.
class RemoteProcess : public QObject {
    Q_OBJECT
public:
    enum ProcessState { NotRunning = 0, Starting = 1, Running = 2 };
    Q_ENUM(ProcessState)

    explicit RemoteProcess(const QString& commandName, QObject* parent = nullptr);

    virtual void start(const QString& command);
    virtual void stop(const QString& command);

    ProcessState state() const { return m_state; }
    const QString& commandName() const { return m_commandName; }
    QString errorString() const;

signals:
    void error(int error);
    void errorOccurred(QProcess::ProcessError error);
    void executeCommand(const QString& cmd);
    void finished(int state);
    void started();

public slots:
    void onProcessOutput(const QString& process, const QString& payload);

protected:
    void setState(ProcessState state) { m_state = state; }

private:
    bool takes(const QString& process) const;

    QString m_commandName;
    ProcessState m_state = NotRunning;
};

} // namespace Utils
} // namespace Vaxon
