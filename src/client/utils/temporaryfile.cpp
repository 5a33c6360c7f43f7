#include "utils/temporaryfile.h"

#include "platform/private_file.h"
#include "platform/system_paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace Vaxon {

namespace {

// A name is taken by any file, and by a symbolic link even when it points nowhere.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The names of the files this user made in the tunnel config folder and has not removed yet,
// kept in the user's own data folder. Only the service may list the folder, so without them
// the start-up clean-up could not find what a crashed run (or a kept password file) left.
//
// Each change appends one line, a name made or "/" and a name gone (no name holds a "/"). It is
// written through at once but never synced, as it lies on the way of every connect: a crash of
// the program loses nothing. A crash of the machine may lose the last lines, as it may lose the
// files; a file whose name is lost stays, harmless: nothing in it is of use once its tunnel
// program is gone. The clean-up at start, and an append that finds the record grown large,
// write it anew with the names still made.
class TunnelFileRecord {
public:
    static void add(const QString& name) { append(name.toUtf8()); }
    static void drop(const QString& name) { append('/' + name.toUtf8()); }
    static QStringList names()
    {
        QMutexLocker lock(&mutex());
        return read();
    }
    // Only `names` stay recorded.
    static void replace(const QStringList& names)
    {
        QMutexLocker lock(&mutex());
        write(names);
    }

private:
    static constexpr qint64 kCompactSize = 64 * 1024;

    static QMutex& mutex()
    {
        static QMutex lock;
        return lock;
    }
    // Not the application's data location: the clean-up runs before the program has its name.
    static QString path()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/VAXO/tunnel-files");
    }
    // Only plain names of the folder: the record cannot point anywhere else.
    static bool plainName(const QString& name)
    {
        return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
               && name != QLatin1String("..");
    }
    static QStringList read()
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString entry = QString::fromUtf8(line).trimmed();
            const bool gone = entry.startsWith(QLatin1Char('/'));
            const QString name = gone ? entry.mid(1) : entry;
            if (!plainName(name))
                continue;
            if (gone)
                names.removeAll(name);
            else if (!names.contains(name))
                names << name;
        }
        return names;
    }
    static void append(const QByteArray& entry)
    {
        QMutexLocker lock(&mutex());
        const QString target = path();
        QFile file(target);
        // Unbuffered: the line goes in one write, which nothing else appending can split.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
        bool written = file.open(mode) || (QDir().mkpath(QFileInfo(target).absolutePath()) && file.open(mode));
        if (written && file.size() == 0)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        written = written && file.write(entry + '\n') == entry.size() + 1;
        if (!written) {
            qWarning().noquote() << QStringLiteral("TemporaryFile: Cannot record the tunnel files in %1: %2")
                                            .arg(target, file.errorString());
            return;
        }
        if (file.size() > kCompactSize) {
            file.close();
            write(read());
        }
    }
    static void write(const QStringList& names)
    {
        const QString target = path();
        // Nothing recorded is no record at all.
        if (names.isEmpty()) {
            if (!QFile::remove(target) && QFileInfo::exists(target))
                qWarning().noquote() << QStringLiteral("TemporaryFile: Cannot record the tunnel files in %1")
                                                .arg(target);
            return;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        QSaveFile file(target);
        bool saved = file.open(QIODevice::WriteOnly);
        if (saved) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            for (const QString& name : names)
                file.write(name.toUtf8() + '\n');
            saved = file.commit();
        }
        if (!saved)
            qWarning().noquote() << QStringLiteral("TemporaryFile: Cannot record the tunnel files in %1: %2")
                                            .arg(target, file.errorString());
    }
};

} // namespace

TemporaryFile::TemporaryFile()
{
    const QString dir = configDir();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        qCritical().noquote() << "TemporaryFile: config dir does not exists";
}

TemporaryFile::~TemporaryFile()
{
    close();
    // Only a file this object created is removed: after a refused open the name may belong to
    // a file someone else put there.
    if (m_autoRemove && m_created) {
        if (remove())
            TunnelFileRecord::drop(QFileInfo(fileName()).fileName());
        else
            qDebug().noquote() << QStringLiteral("TemporaryFile: Can't remove file: %1").arg(fileName());
    }
}

bool TemporaryFile::open()
{
    if (isOpen()) {
        qWarning().noquote() << QStringLiteral("TemporaryFile: Already opened: %1").arg(fileName());
        return true;
    }
    const QString dir = configDir();
    const QString name = uniqueFileName(QStringLiteral("%1/%2-%3.txt")
        .arg(dir, m_prefix, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    qDebug().noquote() << QStringLiteral("TemporaryFile: Set filename: %1").arg(name);
    setFileName(name);

    // Recorded before it exists: a crash at any point afterwards leaves nothing unrecorded.
    const QString recorded = QFileInfo(name).fileName();
    if (!dir.isEmpty())
        TunnelFileRecord::add(recorded);
    // Never a file outside the folder: without a folder the name would land in "/". The file
    // is created private and new first; the toolkit then opens that same file by name.
    int error = 0;
    const platform::UniqueFd created =
        dir.isEmpty() ? platform::UniqueFd() : platform::createPrivateFile(name.toStdString(), error);
    bool opened = created && QFile::open(QIODevice::ReadWrite | QIODevice::Text | QIODevice::ExistingOnly);
    if (opened && !platform::isSameFile(created.get(), handle())) {
        close();
        opened = false;
    }
    if (!opened) {
        qCritical().noquote() << QStringLiteral("TemporaryFile: Can't open filename: %1").arg(name);
        // A file made but not opened stays recorded for the next clean-up.
        if (!dir.isEmpty() && !created)
            TunnelFileRecord::drop(recorded);
        return false;
    }
    m_created = true;
    return true;
}

std::unique_ptr<TemporaryFile> TemporaryFile::fromDevice(QIODevice* device)
{
    auto file = std::make_unique<TemporaryFile>();
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly | QIODevice::Text)) {
        const auto* source = qobject_cast<QFileDevice*>(device);
        qCritical().noquote() << QStringLiteral("TemporaryFile: Cannot open source file: %1")
                                     .arg(source ? source->fileName() : QString());
        return nullptr;
    }
    if (!file->open())
        return nullptr;
    const QByteArray content = device->readAll();
    // A configuration cut short would start a tunnel other than the one asked for.
    if (file->write(content) != content.size() || !file->flush()) {
        qCritical().noquote() << QStringLiteral("TemporaryFile: Cannot write to file: %1").arg(file->fileName());
        return nullptr;
    }
    file->seek(0);
    return file;
}

QString TemporaryFile::uniqueFileName(const QString& path)
{
    if (!nameTaken(path))
        return path;
    const QString suffix = QFileInfo(path).completeSuffix();
    const QString dottedSuffix = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    const QString base = path.left(path.size() - dottedSuffix.size());
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(dottedSuffix);
        if (!nameTaken(candidate))
            return candidate;
    }
}

void TemporaryFile::removeAll()
{
    const QString dir = configDir();
    // An empty folder would mean the working directory: never empty anything but the real one.
    if (dir.isEmpty())
        return;
    QDir folder(dir);
    // Only the service's user can list the folder; everyone else finds their files by the
    // names recorded when they were made.
    QStringList files = folder.entryList({QStringLiteral("*.*")}, QDir::Files);
    const QStringList recorded = TunnelFileRecord::names();
    const auto present = [&folder](const QString& name) {
        const QFileInfo info(folder.filePath(name));
        return info.isFile() || info.isSymLink();
    };
    for (const QString& name : recorded) {
        if (!files.contains(name) && present(name))
            files << name;
    }
    // A name whose file could not be removed stays for the next clean-up.
    QStringList kept;
    for (const QString& name : files) {
        if (!folder.remove(name) && recorded.contains(name) && present(name))
            kept << name;
    }
    TunnelFileRecord::replace(kept);
}

QString TemporaryFile::configDir()
{
    const QString dir = QString::fromStdString(platform::tunnelConfigDirectory());
    return QDir::isAbsolutePath(dir) ? dir : QString();
}

namespace Utils {

std::unique_ptr<TemporaryFile> createTemporaryFile(const char* fileName)
{
    const QString path = QString::fromLatin1(fileName);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Utils: Can't read temporary file:" << path;
        return nullptr;
    }
    auto file = TemporaryFile::fromDevice(&source);
    if (!file)
        qWarning().noquote() << "Utils: Temporary file wasn't created. Source:" << path;
    return file;
}

} // namespace Utils

} // namespace Vaxon
