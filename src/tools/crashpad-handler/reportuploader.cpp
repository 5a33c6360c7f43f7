/*
 * Sends the pending crash reports of a database folder to the collector, one at a time.
 * sendPending fills the queue, sendNext claims a report and posts it, and onReplyFinished deletes
 * or keeps it and calls sendNext again, so the chain drives itself from the event loop. m_reply is
 * set while a request runs and keeps a second one from starting. finished is emitted only after
 * finishWhenDone, once nothing is queued or running.
 */
#include "reportuploader.h"

#include "common/log_text.h"
#include "utils/oneshotbody.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Reports go one after another, so a stalled transfer without a limit would hold up the whole
// queue and the program's end.
constexpr int kTransferTimeoutMs = 30000;

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

ReportUploader::ReportUploader(std::string databasePath, const platform::crashkit::UploadAddress& address, bool debug)
    : m_databasePath(std::move(databasePath))
    , m_key(QByteArray::fromStdString(address.key))
    , m_debug(debug)
{
    m_collector.setScheme(QStringLiteral("https"));
    m_collector.setHost(QString::fromStdString(address.host));
    if (address.port != 443)
        m_collector.setPort(address.port);
    m_collector.setPath(QStringLiteral("/api/%1/report").arg(QString::fromStdString(address.project)));
}

void ReportUploader::debug(const std::string& text) const
{
    if (m_debug)
        std::fprintf(stderr, "[crashpad_handler] %s\n", text.c_str());
}

void ReportUploader::sendPending()
{
    const std::vector<std::string> reports = platform::crashkit::pendingReports(m_databasePath);
    for (const std::string& report : reports) {
        // The caller scans again when the reporting program has gone, so the report being sent and
        // those still queued must not be added twice. One that failed earlier is in neither place
        // and gets another try.
        const bool current = m_current && m_current->path() == report;
        if (!current && std::find(m_queue.begin(), m_queue.end(), report) == m_queue.end())
            m_queue.push_back(report);
    }
    debug(std::to_string(reports.size()) + " pending report(s)");
    if (!m_reply)
        sendNext();
}

void ReportUploader::finishWhenDone()
{
    m_finishing = true;
    if (!m_reply && m_queue.empty())
        emit finished();
}

void ReportUploader::sendNext()
{
    // Loops only past reports that cannot be claimed; once a request is started, its reply
    // continues the queue.
    while (!m_queue.empty()) {
        const std::string path = m_queue.front();
        m_queue.pop_front();
        m_current = platform::crashkit::claimReport(path);
        if (!m_current) {
            debug("report " + fileName(path) + " skipped: another handler sends it, or it is gone");
            continue;
        }
        QNetworkRequest request(m_collector);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setRawHeader(QByteArrayLiteral("X-Crash-Key"), m_key);
        request.setTransferTimeout(kTransferTimeoutMs);
        // The report goes once, and once more only when a kept connection failed under it: the
        // network layer would send it up to four times within milliseconds of a close.
        m_reply = Vaxon::OneShotBody::send(&m_manager, "POST", request,
                                           QByteArray::fromStdString(m_current->content()));
        connect(m_reply, &QNetworkReply::finished, this, &ReportUploader::onReplyFinished);
        return;
    }
    if (m_finishing)
        emit finished();
}

void ReportUploader::onReplyFinished()
{
    // The reply is still emitting its signal here, so it may only be deleted later.
    QNetworkReply* reply = m_reply;
    reply->deleteLater();
    m_reply = nullptr;
    const std::string name = fileName(m_current->path());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QString id = answer.value(QStringLiteral("id")).toString();
    const QNetworkReply::NetworkError error = Vaxon::OneShotBody::error(reply);
    // Status 200 alone does not prove delivery: a body that is not a JSON object with a text id
    // yields an empty id, and the report is kept. Without an HTTP answer, status is 0.
    if (error == QNetworkReply::NoError && status == 200 && !id.isEmpty()) {
        const bool removed = m_current->remove();
        debug("report " + name + " sent, collector id " + Vaxon::escapeForLog(id.toStdString())
              + (removed ? "" : "; it could not be removed"));
    } else {
        // The toolkit's error text names the collector's address, which no output may show.
        debug("report " + name + " kept for a later run: network error " + std::to_string(int(error))
              + ", status " + std::to_string(status) + ", no acknowledgement");
    }
    // Cleared before the next step, so that a later scan does not take a kept report for one still
    // being sent.
    m_current.reset();
    sendNext();
}
