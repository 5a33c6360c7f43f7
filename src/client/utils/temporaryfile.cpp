#include "utils/temporaryfile.h"

#include "platform/private_file.h"
#include "platform/system_paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace Vaxon {

namespace {

// A name is taken by any file, and by a symbolic link even when it points nowhere.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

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
    if (m_autoRemove && m_created && !remove())
        qDebug().noquote() << QStringLiteral("TemporaryFile: Can't remove file: %1").arg(fileName());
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
    const QStringList files = folder.entryList({QStringLiteral("*.*")}, QDir::Files);
    for (const QString& name : files)
        folder.remove(name);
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
