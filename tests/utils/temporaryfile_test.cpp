#include "utils/temporaryfile.h"

#include "log_capture.h"
#include "platform/private_file.h"
#include "platform/user_files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>

using Vaxon::TemporaryFile;

namespace {

// Every test gets its own system root, so the tunnel config folder is a fresh one.
class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ::setenv("VAXO_SYSTEM_ROOT", m_root.path().toLocal8Bit().constData(), 1);
        // The user's record of the files made goes to a scratch data folder.
        ::setenv("XDG_DATA_HOME", (m_root.path() + "/home/.local/share").toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VAXO_SYSTEM_ROOT");
        ::unsetenv("XDG_DATA_HOME");
    }

    QString configDir() const { return m_root.path() + "/var/lib/VAXO/config"; }
    void prepareServicesFolderForNobody();
    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_root;
    LogCapture m_log;
};

TEST_F(TemporaryFileTest, FilesGetFreshPrivateNamesInTheConfigFolder)
{
    TemporaryFile first, second;
    EXPECT_EQ(TemporaryFile::configDir(), configDir());
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    EXPECT_NE(first.fileName(), second.fileName());
    const QRegularExpression name("^VAXO-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.txt$");
    for (const TemporaryFile* file : {&first, &second}) {
        const QFileInfo info(file->fileName());
        EXPECT_EQ(info.absolutePath(), configDir());
        EXPECT_TRUE(name.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(file->fileName().toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_TRUE(m_log.contains("TemporaryFile: Set filename: " + file->fileName()));
    }
    EXPECT_TRUE(first.open());
    EXPECT_TRUE(m_log.contains("TemporaryFile: Already opened: " + first.fileName()));
}

TEST_F(TemporaryFileTest, UniqueFileNameNumbersBeforeTheCompleteSuffix)
{
    ASSERT_TRUE(QDir().mkpath(configDir() + "/dotted.dir"));
    const QString d = configDir();
    const QString taken = d + "/VAXO-0f4c1f5e-0000-4000-8000-000000000000.txt";
    EXPECT_EQ(TemporaryFile::uniqueFileName(taken), taken); // free: unchanged
    touch(taken);
    EXPECT_EQ(TemporaryFile::uniqueFileName(taken), d + "/VAXO-0f4c1f5e-0000-4000-8000-000000000000 (1).txt");
    touch(d + "/VAXO-0f4c1f5e-0000-4000-8000-000000000000 (1).txt");
    EXPECT_EQ(TemporaryFile::uniqueFileName(taken), d + "/VAXO-0f4c1f5e-0000-4000-8000-000000000000 (2).txt");

    struct Case {
        const char* existing;
        const char* expected;
    };
    const Case cases[] = {
        {"/plain", "/plain (1)"},                        // no dot: appended at the end
        {"/a.tar.gz", "/a (1).tar.gz"},                  // before the first dot, not the last
        {"/dotted.dir/name", "/dotted.dir/name (1)"},    // dots of the folder do not count
    };
    for (const Case& c : cases) {
        touch(d + c.existing);
        EXPECT_EQ(TemporaryFile::uniqueFileName(d + c.existing), d + c.expected) << c.existing;
    }
    // A dangling link still holds its name: creating a file there would fail.
    ASSERT_EQ(::symlink("/nonexistent/target", (d + "/link.txt").toLocal8Bit().constData()), 0);
    EXPECT_EQ(TemporaryFile::uniqueFileName(d + "/link.txt"), d + "/link (1).txt");
}

TEST_F(TemporaryFileTest, AutoRemoveDecidesWhetherTheFileOutlivesItsObject)
{
    QString removed, kept;
    {
        TemporaryFile file;
        ASSERT_TRUE(file.open());
        removed = file.fileName();
    }
    {
        TemporaryFile file;
        file.setAutoRemove(false);
        ASSERT_TRUE(file.open());
        kept = file.fileName();
    }
    EXPECT_FALSE(QFileInfo::exists(removed));
    EXPECT_TRUE(QFileInfo::exists(kept));
    TemporaryFile::removeAll();
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(TemporaryFileTest, RemoveAllDeletesOnlyDottedFilesOfTheFolder)
{
    TemporaryFile make; // creates the folder
    const QString d = configDir();
    ASSERT_TRUE(QDir().mkpath(d + "/sub.dir"));
    for (const char* name : {"/a.txt", "/b.conf", "/nodot", "/.hidden", "/sub.dir/inner.txt"})
        touch(d + name);
    touch(m_root.path() + "/var/lib/VAXO/outside.txt");
    TemporaryFile::removeAll();
    EXPECT_FALSE(QFileInfo::exists(d + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(d + "/b.conf"));
    for (const char* name : {"/nodot", "/.hidden", "/sub.dir/inner.txt"})
        EXPECT_TRUE(QFileInfo::exists(d + name)) << name;
    EXPECT_TRUE(QFileInfo::exists(m_root.path() + "/var/lib/VAXO/outside.txt"));
}

constexpr uid_t kNobody = 65534;

// Runs `work` in a child process that has become the unprivileged user nobody; its exit code.
int asNobody(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(90);
        ::_exit(work());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The folder as the service makes it (root's, mode 1733), in which the user nobody may add
// files but not list them, and a home of nobody's own for the record.
void TemporaryFileTest::prepareServicesFolderForNobody()
{
    std::string why;
    ASSERT_TRUE(platform::prepareTunnelConfigDirectory(why)) << why;
    for (const QString& folder : { m_root.path(), m_root.path() + "/var", m_root.path() + "/var/lib",
                                   m_root.path() + "/var/lib/VAXO" })
        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);
    const QString home = m_root.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(home.toLocal8Bit().constData(), kNobody, kNobody), 0);
}

// In the folder as the service makes it a user may add files but not list them: the start-up
// clean-up still finds what the same user's earlier run left.
TEST_F(TemporaryFileTest, TheUserWhoMadeTheFilesCleansThemUpInTheServicesFolder)
{
    ASSERT_NO_FATAL_FAILURE(prepareServicesFolderForNobody());
    const QString home = m_root.path() + "/home";
    const QString d = configDir();
    // Another user's file, which nobody's clean-up must leave alone.
    touch(d + "/VAXO-another-user.txt");
    ASSERT_EQ(::chown((d + "/VAXO-another-user.txt").toLocal8Bit().constData(), 1234, 1234), 0);

    // A run keeps one file beyond its object, removes another with it, and crashes while a
    // third is still in use.
    ASSERT_EQ(asNobody([] {
        TemporaryFile kept;
        kept.setAutoRemove(false);
        TemporaryFile removed;
        auto* inUse = new TemporaryFile;
        if (!kept.open() || !removed.open() || !inUse->open())
            return 1;
        // Nobody may look into the folder: this is what the clean-up is up against.
        return QDir(TemporaryFile::configDir()).entryList(QDir::Files).isEmpty() ? 0 : 2;
    }), 0);
    const QStringList left = QDir(d).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 3) << left.join(' ').toStdString();
    // What it made is written down where only that user reads it.
    struct stat record {};
    ASSERT_EQ(::stat((home + "/.local/share/VAXO/tunnel-files").toLocal8Bit().constData(), &record), 0);
    EXPECT_EQ(record.st_mode & 07777, 0600u);
    EXPECT_EQ(record.st_uid, kNobody);

    // The next start, as the same user, cleans up.
    ASSERT_EQ(asNobody([] {
        TemporaryFile::removeAll();
        return 0;
    }), 0);
    EXPECT_EQ(QDir(d).entryList(QDir::Files), QStringList({ "VAXO-another-user.txt" }));
}

// A file the clean-up cannot remove (the folder shut to the user for a while) keeps its name: the
// next clean-up still finds it, and removes it.
TEST_F(TemporaryFileTest, ANameWhoseFileCouldNotBeRemovedStaysForTheNextCleanUp)
{
    ASSERT_NO_FATAL_FAILURE(prepareServicesFolderForNobody());
    const QString d = configDir();
    ASSERT_EQ(asNobody([] {
        TemporaryFile kept;
        kept.setAutoRemove(false);
        return kept.open() ? 0 : 1;
    }), 0);
    ASSERT_EQ(QDir(d).entryList(QDir::Files).size(), 1);
    const auto cleanUp = [] {
        TemporaryFile::removeAll();
        return 0;
    };
    ASSERT_EQ(::chmod(d.toLocal8Bit().constData(), 01711), 0);
    ASSERT_EQ(asNobody(cleanUp), 0);
    EXPECT_EQ(QDir(d).entryList(QDir::Files).size(), 1);

    ASSERT_EQ(::chmod(d.toLocal8Bit().constData(), 01733), 0);
    ASSERT_EQ(asNobody(cleanUp), 0);
    EXPECT_EQ(QDir(d).entryList(QDir::Files), QStringList());
}

// Every sync of a file to the disk this process asks for, counted (Qt's file classes call these).
std::atomic<int> g_diskSyncs { 0 };

} // namespace

extern "C" int fdatasync(int fd)
{
    ++g_diskSyncs;
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd)
{
    ++g_diskSyncs;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// Tunnel files are made and removed on the way of every connect: none of it waits for the disk.
// A crash of the program still leaves every name recorded for the next clean-up.
TEST_F(TemporaryFileTest, MakingAndRemovingFilesNeverWaitsForTheDisk)
{
    // The count sees the toolkit's syncs.
    int before = g_diskSyncs;
    QSaveFile probe(m_root.path() + "/probe");
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("x");
    ASSERT_TRUE(probe.commit());
    ASSERT_GT(g_diskSyncs, before);

    before = g_diskSyncs;
    QString kept;
    {
        TemporaryFile configuration;
        ASSERT_TRUE(configuration.open());
        TemporaryFile password;
        password.setAutoRemove(false);
        ASSERT_TRUE(password.open());
        kept = password.fileName();
        ASSERT_TRUE(Vaxon::Utils::createTemporaryFile(":/cfg/sample.conf"));
    }
    EXPECT_EQ(g_diskSyncs - before, 0);
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(QDir(configDir()).entryList(QDir::Files), QStringList({ QFileInfo(kept).fileName() }));
}

// The record of a long run, with a file made and removed time and again, stays small.
TEST_F(TemporaryFileTest, TheRecordStaysSmallHoweverManyFilesComeAndGo)
{
    TemporaryFile kept;
    kept.setAutoRemove(false);
    ASSERT_TRUE(kept.open());
    for (int i = 0; i < 1600; ++i) {
        TemporaryFile file;
        ASSERT_TRUE(file.open());
    }
    const QFileInfo record(m_root.path() + "/home/.local/share/VAXO/tunnel-files");
    EXPECT_LE(record.size(), 64 * 1024 + 100);
    EXPECT_EQ(QDir(configDir()).entryList(QDir::Files), QStringList({ QFileInfo(kept.fileName()).fileName() }));
    TemporaryFile::removeAll();
    EXPECT_FALSE(QFileInfo::exists(kept.fileName()));
    EXPECT_FALSE(QFileInfo::exists(record.filePath())) << "nothing left to record";
}

TEST_F(TemporaryFileTest, RelativeFolderIsNeverUsed)
{
    // A relative system root would make the folder depend on the working directory.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_root.path()));
    ASSERT_TRUE(QDir().mkpath("rel/var/lib/VAXO/config"));
    touch("rel/var/lib/VAXO/config/keep.txt");
    ::setenv("VAXO_SYSTEM_ROOT", "rel", 1);
    EXPECT_EQ(TemporaryFile::configDir(), QString());
    TemporaryFile::removeAll();
    EXPECT_TRUE(QFileInfo::exists("rel/var/lib/VAXO/config/keep.txt"));
    {
        TemporaryFile file;
        EXPECT_TRUE(m_log.contains("TemporaryFile: config dir does not exists"));
        EXPECT_FALSE(file.open());
    }
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files), QStringList());
    QDir::setCurrent(cwd);
}

TEST_F(TemporaryFileTest, UncreatableFolderFailsEveryOpen)
{
    touch(m_root.path() + "/var"); // a file where a folder is needed
    TemporaryFile file;
    EXPECT_TRUE(m_log.contains("TemporaryFile: config dir does not exists"));
    EXPECT_FALSE(file.open());
    EXPECT_TRUE(m_log.messages().filter(QRegularExpression("^TemporaryFile: Can't open filename: ")).size() == 1);
}

TEST(PrivateFile, NeverOpensAnExistingNameOrLink)
{
    QTemporaryDir dir;
    const std::string target = (dir.path() + "/target").toStdString();
    const std::string link = (dir.path() + "/link").toStdString();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    int error = 0;
    EXPECT_FALSE(platform::createPrivateFile(link, error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    EXPECT_TRUE(platform::createPrivateFile(target, error));
    EXPECT_FALSE(platform::createPrivateFile(target, error));
}

TEST_F(TemporaryFileTest, FromDeviceCopiesTheWholeContentAndRewinds)
{
    auto copy = Vaxon::Utils::createTemporaryFile(":/cfg/sample.conf");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isOpen());
    EXPECT_EQ(copy->pos(), 0);
    EXPECT_EQ(copy->readAll(), QByteArray("client\nremote %remotes%\n"));

    auto empty = Vaxon::Utils::createTemporaryFile(":/cfg/empty.conf");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isOpen());
    EXPECT_EQ(empty->size(), 0);

    QBuffer buffer; // a device that is not open yet is opened for reading
    buffer.setData("abc");
    auto fromBuffer = TemporaryFile::fromDevice(&buffer);
    ASSERT_TRUE(fromBuffer);
    EXPECT_EQ(fromBuffer->readAll(), QByteArray("abc"));
}

TEST_F(TemporaryFileTest, MissingSourcesGiveNoFile)
{
    EXPECT_FALSE(Vaxon::Utils::createTemporaryFile(":/cfg/missing.conf"));
    EXPECT_TRUE(m_log.contains("Utils: Can't read temporary file: :/cfg/missing.conf"));

    QFile missing(m_root.path() + "/missing");
    EXPECT_FALSE(TemporaryFile::fromDevice(&missing));
    EXPECT_TRUE(m_log.contains("TemporaryFile: Cannot open source file: " + missing.fileName()));
    EXPECT_EQ(QDir(configDir()).entryList(QDir::Files), QStringList());
}

} // namespace
