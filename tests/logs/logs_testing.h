/*
 * Gives the log tests a private folder tree, helpers for files in it, and a view of a finished
 * archive. SetUp() points the home, data, temporary and system root variables into the tree before
 * a test calls the logger, and the folder getters name the places where the logger's files are
 * then expected. zipListing() has a child process read an archive and return JSON, which
 * entryNames() reduces to the names. The tree disappears with the fixture's QTemporaryDir.
 */
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

// Readable failure messages for the toolkit's texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace logs_testing {

// Every test runs as a process of its own (CTest starts one per test), so the process-wide
// logger starts fresh; the fixture gives it a scratch home, temporary folder and system root.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        for (const char* folder : { "home", "data", "tmp", "root" })
            ASSERT_TRUE(QDir(m_scratch.path()).mkpath(folder));
        ::setenv("HOME", QFile::encodeName(path("home")).constData(), 1);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(path("data")).constData(), 1);
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(path("home/.config")).constData(), 1);
        ::setenv("TMPDIR", QFile::encodeName(path("tmp")).constData(), 1);
        ::setenv("VAXO_SYSTEM_ROOT", QFile::encodeName(path("root")).constData(), 1);
        // Qt puts the organisation name between the data folder and the application name, so it
        // must be empty for appData() to hold.
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QStringLiteral("VAXO"));
    }

    QString path(const QString& relative) const { return m_scratch.path() + QLatin1Char('/') + relative; }
    QString appData() const { return path("data/VAXO"); }
    QString logFolder() const { return path("data/VAXO/logs"); }
    QString serviceLogFolder() const { return path("root/var/lib/VAXO/log"); }

    static void writeFile(const QString& file, const QByteArray& bytes, const QDateTime& modified = QDateTime())
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();
        if (modified.isValid()) {
            // setFileTime() needs an open file, and ReadWrite opens it without truncating.
            // Reopening after close() keeps buffered writes from changing the time afterwards.
            ASSERT_TRUE(out.open(QIODevice::ReadWrite));
            ASSERT_TRUE(out.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    static QStringList lines(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QStringList result = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        // A final line break leaves an empty last piece: two lines that both end in a break split
        // into three pieces. Just one is removed, so blank lines before it stay.
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

    QTemporaryDir m_scratch;
};

// What Python's zipfile (a reader independent of the writer) sees in an archive.
inline QJsonObject zipListing(const QString& archive)
{
    QProcess reader;
    reader.start(QStringLiteral(VAXO_PYTHON), { QStringLiteral(VAXO_ZIP_LISTING), archive });
    // There is no time limit. A reader that cannot start fails here too, and the caller gets an
    // empty listing along with the test failure.
    if (!reader.waitForFinished(-1) || reader.exitCode() != 0) {
        ADD_FAILURE() << "zip listing failed: " << reader.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

inline QStringList entryNames(const QJsonObject& listing)
{
    QStringList names;
    for (const QJsonValue& entry : listing.value("entries").toArray())
        names << entry.toObject().value("name").toString();
    return names;
}

} // namespace logs_testing
