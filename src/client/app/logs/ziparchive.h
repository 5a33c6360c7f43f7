#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Vaxon {

// Packs files and folders into one ZIP archive (bare file names, deflated, the files' own dates).
class ZipArchive : public QObject
{
    Q_OBJECT

public:
    explicit ZipArchive(QObject* parent = nullptr);

    // Packs `inputs` (folders and files; missing ones are skipped) into a new archive at
    // `archivePath`, readable by its owner only. From each folder, and from each of its
    // subfolders on its own, at most `maxFiles` of the newest files are looked at (0: all),
    // and those larger than `maxFileSize` are left out; files named directly go in whatever
    // their size. Symbolic links inside a folder are never followed. False when nothing was
    // found or the archive could not be made; an existing file at `archivePath` is never
    // written to.
    bool create(const QStringList& inputs, const QString& archivePath, const QString& comment, int maxFiles,
                qint64 maxFileSize);

    // The bytes of the archive last made, or empty when it cannot be read.
    QByteArray data();

private:
    struct Input {
        QString path;
        qint64 limit; // bytes copied at most; -1 for all
    };

    void collectFolder(const QString& folder, int maxFiles, qint64 maxFileSize);
    bool writeArchive(const QString& comment);
    void log(const QString& message) const;

    QString m_archivePath;
    QByteArray m_data;
    QList<Input> m_inputs;
};

} // namespace Vaxon
