#pragma once

#include <QObject>
#include <QString>

#include <array>

class QNetworkReply;

namespace Vaxon {

// Finds out whether the update repository offers a newer version than the installed one, and
// starts the maintenance tool that performs the update. The repository publishes "Updates.xml"
// with a <Version> element; the program folder holds "components.xml" with the installed one.
class Updater : public QObject
{
    Q_OBJECT

public:
    using Version = std::array<int, 4>;

    // The largest list and signature read, and the wait for both.
    static constexpr qint64 kUpdatesBytes = 1024 * 1024;
    static constexpr qint64 kSignatureBytes = 4096;
    static constexpr int kTimeoutMs = 20000;

    explicit Updater(QObject* parent = nullptr);

    // The wait for the repository's answers; tests shorten it.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Starts one check; the answer comes as fireVersion.
    void checkForUpdates(bool beta);
    // Starts the maintenance tool, detached, on the repository of the given channel.
    void startUpdate(bool beta);

    QString repositoryUrl(bool beta) const;
    QString maintenanceToolPath() const;

    // The content of the first <Version> element, or the empty text.
    static QString extractVersion(const QString& text);
    // Four numbers read in order, each separated from the next by one character; a part that
    // cannot be read counts as 0 ("2.1" reads 2.1.0.0).
    static Version parseVersion(const QString& text);
    static bool versionLess(const Version& first, const Version& second);

signals:
    // The newer version, or the empty text when there is none.
    void fireVersion(const QString& version);

private:
    void onCheckFinished(const QString& replyText);
    // The list's text in `text` when both replies came and the signature verifies; otherwise
    // why not (and `text` empty).
    QString verifiedList(QNetworkReply* list, QNetworkReply* signature, QString& text) const;

    int m_timeoutMs = kTimeoutMs;
};

} // namespace Vaxon
