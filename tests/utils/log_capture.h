/*
 * Takes over Qt's message handler for the life of an object and keeps each message's text instead
 * of passing it on. The handler finds its object through one static pointer, so only one capture
 * may live at a time.
 */
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the toolkit's log messages while it lives, for tests that check log lines.
class LogCapture {
public:
    LogCapture() { s_current = this; m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        // The earlier handler goes back before the pointer is cleared, so later messages are
        // printed again and not dropped.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    bool contains(const QString& message) const { return messages().contains(message); }
    int count(const QString& message) const { return messages().count(message); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* capture = s_current) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_messages << message;
        }
    }

    static inline LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};
