#pragma once

#include <QString>

#include <cstdint>

namespace Vaxon {
namespace Utils {

// One status reply of the service: "<id>,<name>::STARTED|FINISHED::status::<code>".
// parse() splits off the number and the reply name; parsePayload() reads the status.
class Message {
public:
    enum Status { None = 0, Started = 1, Finished = 2 };

    static Message parse(const QString& text);
    static Message parsePayload(const QString& payload);

    qint64 id() const { return m_id; }
    const QString& rest() const { return m_rest; }
    const QString& payload() const { return m_payload; }
    const QString& command() const { return m_command; }
    Status status() const { return m_status; }
    int code() const { return m_code; }

    bool isValid() const { return m_status != None; }
    bool isStarted() const { return m_status == Started; }
    bool isFinished() const { return m_status == Finished; }

private:
    QString m_rest;
    QString m_payload;
    QString m_command;
    Status m_status = None;
    int m_code = 0;
    qint64 m_id = 0;
};

} // namespace Utils
} // namespace Vaxon
