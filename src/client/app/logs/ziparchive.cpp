/*
 * Builds a ZIP file in two stages: the inputs are first turned into a flat list of files with a
 * byte limit each, then that list is streamed entry by entry into a newly created private file.
 * Folders are walked recursively and filtered by count and size, while files named directly bypass
 * both filters. The path is remembered, so the finished archive can be read back afterwards;
 * data() therefore belongs after a successful create().
 */
#include "app/logs/ziparchive.h"

#include "platform/private_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Vaxon {

ZipArchive::ZipArchive(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ZipArchive"));
}

void ZipArchive::log(const QString& message) const
{
    qDebug().noquote() << objectName() + QStringLiteral(": ") + message;
}

bool ZipArchive::create(const QStringList& inputs, const QString& archivePath, const QString& comment, int maxFiles,
                        qint64 maxFileSize)
{
    m_archivePath = archivePath;
    // An object can be used again: the inputs of an earlier call must not slip into the new
    // archive.
    m_inputs.clear();

    for (const QString& input : inputs) {
        const QString path = QDir::fromNativeSeparators(input);
        const QFileInfo info(path);
        // An empty string is a valid way to say "not available"; logs.cpp passes one when it has
        // no folder or installer log to offer.
        if (path.isEmpty() || !info.exists()) {
            log(QStringLiteral("Path does not exists, skipping: '%1'").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        // A path that is neither a folder nor a regular file, such as a socket, is passed over
        // without a message.
        if (info.isDir())
            collectFolder(path, maxFiles, maxFileSize);
        else if (info.isFile())
            m_inputs.append({ QDir::toNativeSeparators(path), -1 });
    }

    if (m_inputs.isEmpty()) {
        log(QStringLiteral("Cannot compress, empty input list"));
        return false;
    }

    log(QStringLiteral("ZipArchive: Prepare ZIP to '%1', max files in dir: %2, max file size: %3")
                .arg(QDir::toNativeSeparators(m_archivePath))
                .arg(maxFiles)
                .arg(maxFileSize));
    for (const Input& input : qAsConst(m_inputs))
        log(QStringLiteral("Add '%1'").arg(input.path));
    log(QStringLiteral("Compressing..."));
    return writeArchive(comment);
}

void ZipArchive::collectFolder(const QString& folder, int maxFiles, qint64 maxFileSize)
{
    // Without QDir::System no FIFO, socket or device is listed, so reading an entry never blocks;
    // without QDir::Hidden dot files stay out.
    const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    int count = 0;
    // Entries come newest first, so stopping at the limit keeps the most recent files.
    for (const QFileInfo& entry : entries) {
        const QString path = QStringLiteral("%1/%2").arg(folder, entry.fileName());
        // A link could bring any file of the user's (settings, keys) into a support message.
        if (entry.isSymLink())
            continue;
        // The recursive call starts its own count, and the subfolder itself doesn't use up a place
        // in this one.
        if (entry.isDir()) {
            collectFolder(path, maxFiles, maxFileSize);
            continue;
        }
        if (entry.size() <= maxFileSize)
            m_inputs.append({ path, maxFileSize });
        // Oversized files count too: with maxFiles 10 and three of the ten newest files too large,
        // seven are added and no older ones take their place.
        ++count;
        if (maxFiles > 0 && count >= maxFiles)
            break;
    }
}

bool ZipArchive::writeArchive(const QString& comment)
{
    // The archive holds the user's logs: it is created readable by its owner only, and never
    // through a name that exists already (a planted link would redirect it).
    int error = 0;
    platform::UniqueFd fd = platform::createPrivateFile(QFile::encodeName(m_archivePath).toStdString(), error);
    QFile archiveFile;
    if (!fd || !archiveFile.open(fd.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        log(QStringLiteral("ZIP open: '%1'").arg(UNZ_OPENERROR));
        return false;
    }
    // The file object closes the descriptor from here on; giving it up only after a successful
    // open avoids closing it twice, and on failure it is still owned here.
    fd.release();

    QuaZip zip(&archiveFile);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        log(QStringLiteral("ZIP open: '%1'").arg(zip.getZipError()));
        return false;
    }

    for (const Input& input : qAsConst(m_inputs)) {
        QFile source(input.path);
        if (!source.open(QIODevice::ReadOnly)) {
            log(QStringLiteral("Input file open '%1'").arg(source.errorString()));
            // An unreadable input costs only its own entry; the others are still packed.
            continue;
        }
        const QString name = QFileInfo(input.path).fileName();
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, input.path), nullptr, 0, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION)) {
            log(QStringLiteral("Output file open '%1'").arg(entry.getZipError()));
            break;
        }
        // A log that grows while it is read (this run's own) is cut at the size it was taken at.
        qint64 left = input.limit < 0 ? std::numeric_limits<qint64>::max() : input.limit;
        char chunk[65536];
        // With a limit of 5242880 bytes this copies at most 80 full chunks; a file that has grown
        // to 6000000 bytes since it was listed is cut there.
        while (left > 0) {
            const qint64 got = source.read(chunk, std::min<qint64>(left, sizeof chunk));
            if (got <= 0)
                break;
            if (entry.write(chunk, got) != got)
                break;
            left -= got;
        }
        // A failed write above only leaves the copy loop; its error is picked up here.
        if (entry.getZipError() != UNZ_OK) {
            log(QStringLiteral("Write data '%1'").arg(entry.getZipError()));
            break;
        }
        // Closing flushes the remaining compressed data, so it can fail as well, and it has to
        // come before the next entry is opened in the same archive.
        entry.close();
        if (entry.getZipError() != UNZ_OK) {
            log(QStringLiteral("Output file close: '%1'").arg(entry.getZipError()));
            break;
        }
        source.close();
    }

    // The comment is stored with the central directory, which close() writes, so it must be set
    // before that.
    if (!comment.isEmpty())
        zip.setComment(comment);
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        log(QStringLiteral("Zip close: %1").arg(zip.getZipError()));
        return false;
    }
    return true;
}

QByteArray ZipArchive::data()
{
    QFile file(m_archivePath);
    m_data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return m_data;
}

} // namespace Vaxon
