#pragma once

#include "platform/crash_kit.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <optional>
#include <string>

class QNetworkReply;

// Sends the pending crash reports of one database folder to the collector, one after another.
// A report is removed only once the collector acknowledged it (status 200 and a JSON object with
// a non-empty "id"); every other outcome keeps it for a later run.
class ReportUploader : public QObject
{
    Q_OBJECT

public:
    ReportUploader(std::string databasePath, const platform::crashkit::UploadAddress& address, bool debug);

    // Sends every pending report that is not on its way already.
    void sendPending();
    // From now on, `finished` follows as soon as nothing is left to send.
    void finishWhenDone();

signals:
    void finished();

private:
    void sendNext();
    void onReplyFinished();
    void debug(const std::string& text) const;

    std::string m_databasePath;
    QUrl m_collector;
    QByteArray m_key;
    bool m_debug;
    QNetworkAccessManager m_manager;
    std::deque<std::string> m_queue;
    std::optional<platform::crashkit::ClaimedReport> m_current;
    QPointer<QNetworkReply> m_reply;
    bool m_finishing = false;
};
