#pragma once

// The service's end of the pipe, played by the test under the real command channel: it keeps
// every request line and answers with the status replies the test chooses, numbered as the
// service numbers them (by the request they answer). The service can go away and come back.
#include "utils/ipcbase.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class ScriptedService : public Vaxon::Utils::IPCBase {
public:
    bool start(void* user, MessageCallback onMessage, DisconnectCallback onDisconnect) override
    {
        if (!m_up)
            return false;
        m_user = user;
        m_onMessage = onMessage;
        m_onDisconnect = onDisconnect;
        m_connected = true;
        return true;
    }
    bool stop() override
    {
        m_connected = false;
        return true;
    }
    bool isConnected() override { return m_connected; }
    std::uint64_t send(const QString& message) override
    {
        if (!m_connected)
            return 0;
        m_lines << message;
        return static_cast<std::uint64_t>(m_lines.size());
    }

    // The service stops: the open pipe ends (its reader reports that on the owner's thread) and
    // no new one opens until `comeBack`.
    void goAway()
    {
        m_up = false;
        if (!m_connected)
            return;
        m_connected = false;
        if (m_onDisconnect)
            m_onDisconnect(m_user);
    }
    void comeBack() { m_up = true; }

    // The requests in the order written, without their numbers.
    QStringList requests() const
    {
        QStringList commands;
        for (const QString& line : m_lines)
            commands << line.section(QLatin1Char(','), 1);
        return commands;
    }
    QString lastRequest() const { return m_lines.isEmpty() ? QString() : requests().last(); }
    // The number of the newest request starting with `prefix`; 0 when there is none.
    quint64 idOf(const QString& prefix) const
    {
        for (int i = m_lines.size() - 1; i >= 0; --i) {
            if (m_lines.at(i).section(QLatin1Char(','), 1).startsWith(prefix))
                return m_lines.at(i).section(QLatin1Char(','), 0, 0).toULongLong();
        }
        return 0;
    }

    void reply(quint64 id, const QString& name, const QString& payload)
    {
        const QByteArray text = (QString::number(id) + QLatin1Char(',') + name + QStringLiteral("::") + payload).toUtf8();
        m_onMessage(m_user, text.constData());
    }
    // The answer to the newest request starting with `prefix`, under the reply name `name`.
    void replyTo(const QString& prefix, const QString& name, const QString& payload)
    {
        reply(idOf(prefix), name, payload);
    }

private:
    bool m_up = true;
    bool m_connected = false;
    void* m_user = nullptr;
    MessageCallback m_onMessage = nullptr;
    DisconnectCallback m_onDisconnect = nullptr;
    QStringList m_lines;
};
