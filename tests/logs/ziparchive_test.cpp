/*
 * Packs scratch folders into real archives and has a separate reader list what went in. Some tests
 * drive ZipArchive and NetworkReport directly; others go through Logs, from init() to
 * createLogArchive() and removeLogArchive(). While Logs::init() has not run, messages land in
 * g_messages, where logged() finds them; after it they go to the client log, which the support
 * archive test reads instead. File times decide which logs are the newest, so makeFiles() sets
 * them explicitly.
 */
#include "app/logs/logs.h"
#include "app/logs/networkreport.h"
#include "app/logs/ziparchive.h"

#include "logs_testing.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Vaxon::Logs;
using Vaxon::NetworkReport;
using Vaxon::ZipArchive;

namespace {

// 5 * 1024 * 1024. The big files below have 6 MiB, or 6291456 bytes, and so lie above it.
constexpr qint64 kFiveMiB = 5242880;

// The names makeFiles gives the files of these indexes.
QStringList names(const QString& prefix, std::initializer_list<int> indexes)
{
    QStringList result;
    for (int i : indexes)
        result << QStringLiteral("%1%2.log").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
    return result;
}

// The messages that reach the toolkit while no logger of ours is installed.
QMutex g_mutex;
QStringList g_messages;
// Qt calls the handler on the thread that logs, so appending takes the mutex.
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_mutex);
    g_messages << message;
}

class ArchiveTest : public logs_testing::ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        g_messages.clear();
        qInstallMessageHandler(&captureHandler);
    }

    // Compares whole messages, so a test must give the exact text, prefix included.
    static bool logged(const QString& message)
    {
        QMutexLocker lock(&g_mutex);
        return g_messages.contains(message);
    }

    // Files named "<prefix>NN.log", NN = 0 the oldest, one minute apart.
    void makeFiles(const QString& folder, const QString& prefix, int count, int bigIndex = -1) const
    {
        // Starting a day back keeps these files older than those a test writes without a time.
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < count; ++i) {
            // With the default of -1 no index matches and every file stays small.
            const QByteArray bytes = i == bigIndex ? QByteArray(6 * 1024 * 1024, 'b') : QByteArray("line\n");
            writeFile(QStringLiteral("%1/%2%3.log").arg(folder, prefix).arg(i, 2, 10, QLatin1Char('0')), bytes,
                      base.addSecs(60 * i));
        }
    }

    // Entry order is not part of what the tests check, but sorting keeps duplicates, so a file
    // packed twice still shows.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    // lstat reports on the name itself and not on a link's target. The mask drops the file type
    // and keeps the permission bits with setuid, setgid and sticky.
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    }
};

struct FolderCase {
    const char* name;
    // Counted per folder; 0 means no limit.
    int maxFiles;
    int files;       // in the folder
    int bigIndex;    // the 6 MiB one, or -1
    int subFiles;    // in its subfolder "sub"
    QStringList expected;
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class FolderLimitsTest : public ArchiveTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderLimitsTest, NewestFilesUpToTheLimitsGoIn)
{
    const FolderCase& c = GetParam();
    const QString folder = path("in");
    makeFiles(folder, "f", c.files, c.bigIndex);
    makeFiles(folder + "/sub", "s", c.subFiles);
    // Newer than every log: counted, they would push a log out; followed, they would leak.
    writeFile(path("secret.conf"), "password=never-in-an-archive\n");
    ASSERT_EQ(::symlink(QFile::encodeName(path("secret.conf")).constData(),
                        QFile::encodeName(folder + "/link.log").constData()), 0);
    // Opening a pipe for reading waits for a writer, and there is none, so an archiver that did
    // not skip it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.log").constData(), 0600), 0);

    ZipArchive archive;
    const QString zip = path("out.zip");
    ASSERT_TRUE(archive.create({ folder }, zip, "VAXO logs", c.maxFiles, kFiveMiB));
    const QJsonObject listing = logs_testing::zipListing(zip);
    EXPECT_EQ(sorted(logs_testing::entryNames(listing)), sorted(c.expected));
}

// With twelve files and a limit of ten, 02 to 11 are the newest. 09 is too big and drops out, yet
// it has used up its place, so 01 does not move up and nine remain. In the third case the folder
// and its subfolder each give their two newest, four in all.
INSTANTIATE_TEST_SUITE_P(
        Cases, FolderLimitsTest,
        ::testing::Values(
                // The Part's case: 12 files, one of the 10 newest 6 MiB: 9 go in.
                FolderCase { "TenNewestOneTooBig", 10, 12, 9, 0, names("f", { 2, 3, 4, 5, 6, 7, 8, 10, 11 }) },
                FolderCase { "NoFileLimit", 0, 12, 9, 0, names("f", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11 }) },
                FolderCase { "SubfolderCountsOnItsOwn", 2, 3, -1, 3,
                             names("f", { 1, 2 }) + names("s", { 1, 2 }) }),
        [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, EntriesAreDeflatedUnderBareUtf8NamesWithTheirDatesAndTheComment)
{
    // ZIP stores seconds in steps of two, so an even number comes back unchanged.
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 8));
    writeFile(path("a/ünïcode-Ö.log"), QByteArray("first\n").repeated(1000), when);
    writeFile(path("a/same.log"), "from a\n", when);
    writeFile(path("b/same.log"), "from b\n", when);
    // Named directly: taken whatever its size.
    writeFile(path("program/InstallationLog.txt"), QByteArray(6 * 1024 * 1024, 'i'), when);

    ZipArchive archive;
    const QString zip = path("out.zip");
    // The missing path is skipped with a message and does not fail the call.
    ASSERT_TRUE(archive.create({ path("a"), path("missing"), path("b"), path("program/InstallationLog.txt") }, zip,
                               "VAXO logs", 10, kFiveMiB));

    const QJsonObject listing = logs_testing::zipListing(zip);
    EXPECT_EQ(listing.value("comment").toString(), "VAXO logs");
    EXPECT_TRUE(listing.value("bad").isNull());
    QStringList got;
    for (const QJsonValue& value : listing.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value("name").toString();
        got << name + ":" + QString::number(entry.value("size").toInt());
        // 8 is the ZIP number for deflate.
        EXPECT_EQ(entry.value("method").toInt(), 8) << name.toStdString();
        EXPECT_TRUE(entry.value("utf8").toBool()) << name.toStdString();
        EXPECT_EQ(entry.value("date").toArray(), (QJsonArray { 2021, 3, 4, 5, 6, 8 })) << name.toStdString();
        // Both files are stored under the same bare name, so either content may come first.
        if (name == "same.log") {
            EXPECT_TRUE(entry.value("data") == "from a\n" || entry.value("data") == "from b\n");
        }
    }
    // "first" and its line break make 6 bytes, and times 1000 that is 6000. InstallationLog.txt is
    // above the size limit, which applies only to files found in folders.
    EXPECT_EQ(sorted(got), sorted({ "ünïcode-Ö.log:6000", "same.log:7", "same.log:7", "InstallationLog.txt:6291456" }));

    EXPECT_EQ(archive.data(), [&] {
        QFile file(zip);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    EXPECT_TRUE(logged("ZipArchive: Path does not exists, skipping: '" + path("missing") + "'"));
    EXPECT_TRUE(logged(QStringLiteral("ZipArchive: ZipArchive: Prepare ZIP to '%1', max files in dir: 10, max file size: 5242880")
                               .arg(zip)));
    EXPECT_TRUE(logged("ZipArchive: Add '" + path("program/InstallationLog.txt") + "'"));
    EXPECT_TRUE(logged("ZipArchive: Compressing..."));
}

TEST_F(ArchiveTest, NothingToPackMakesNoArchive)
{
    ZipArchive archive;
    // A missing path and an empty one both count as nothing to pack, and the output file must not
    // be created either.
    EXPECT_FALSE(archive.create({ path("missing"), QString() }, path("out.zip"), "VAXO logs", 10, kFiveMiB));
    EXPECT_TRUE(logged("ZipArchive: Cannot compress, empty input list"));
    EXPECT_FALSE(QFile::exists(path("out.zip")));
    EXPECT_TRUE(archive.data().isEmpty());
}

TEST_F(ArchiveTest, ANameThatExistsIsNeverWrittenThrough)
{
    writeFile(path("in/a.log"), "log\n");
    writeFile(path("target"), "untouched");
    // The output name is a link to an existing file. Opening it for writing in the usual way would
    // follow the link and overwrite target.
    ASSERT_EQ(::symlink(QFile::encodeName(path("target")).constData(), QFile::encodeName(path("out.zip")).constData()), 0);

    ZipArchive archive;
    EXPECT_FALSE(archive.create({ path("in") }, path("out.zip"), "VAXO logs", 10, kFiveMiB));
    EXPECT_TRUE(logged("ZipArchive: ZIP open: '-1000'"));
    QFile target(path("target"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "untouched");
}

// The secrets a machine holds, each where it lives, never in a log.
const QStringList kSecrets = { "account-Passw0rd-for-tests", "aGEopS7tpVAkytO4GW9gUHqvVm7bENGkq1UdGESiPVW=",
                               "management-secret-for-tests" };

TEST_F(ArchiveTest, SupportArchiveHoldsTheLogsOnlyPrivatelyUntilRemoved)
{
    ASSERT_TRUE(Logs::init());
    qDebug() << "Application: a record of this run";
    Logs::dumpNetworkInterfaces();
    makeFiles(serviceLogFolder(), "service-", 12);

    writeFile(path("home/.config/Vaxo Labs/VAXO Client.conf"), "[General]\npassword=" + kSecrets[0].toUtf8() + "\n");
    writeFile(path("data/keyrings/login.keyring"), kSecrets[0].toUtf8() + kSecrets[1].toUtf8());
    writeFile(path("root/var/lib/VAXO/config/VAXO-wg.txt"), "[Interface]\nPrivateKey = " + kSecrets[1].toUtf8() + "\n");
    writeFile(path("root/var/lib/VAXO/config/VAXO-pw.txt"), kSecrets[2].toUtf8() + "\n");
    writeFile(path("data/VAXO/coredumps/report.dmp"), kSecrets.join(' ').toUtf8());
    // Each link sits in a folder that gets packed and leads to the target at the same index; the
    // third leads to a whole folder. The secrets themselves are outside the log folders, so only a
    // followed link could bring them in.
    const QStringList links = { logFolder() + "/settings.log", logFolder() + "/keys.log",
                                serviceLogFolder() + "/config.log", logFolder() + "/sub/pw.log" };
    const QStringList targets = { path("home/.config/Vaxo Labs/VAXO Client.conf"), path("data/keyrings/login.keyring"),
                                  path("root/var/lib/VAXO/config"), path("root/var/lib/VAXO/config/VAXO-pw.txt") };
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/sub"));
    for (int i = 0; i < links.size(); ++i)
        ASSERT_EQ(::symlink(QFile::encodeName(targets[i]).constData(), QFile::encodeName(links[i]).constData()), 0);

    QString base64;
    ASSERT_TRUE(Logs::createLogArchive(base64));
    const QString zip = Logs::logArchivePath();
    const QFileInfo info(zip);
    const QString folder = info.absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), path("tmp"));
    EXPECT_TRUE(QRegularExpression("^vaxologs-\\d{4}-\\d\\d-\\d\\d--\\d\\d-\\d\\d-\\d\\d\\.zip$").match(info.fileName()).hasMatch())
            << info.fileName().toStdString();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(zip), 0600u);
    EXPECT_EQ(info.ownerId(), ::geteuid());

    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // With this option a stray character gives an empty result instead of being passed over, so
    // the text must be pure Base64.
    EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors), bytes);
    EXPECT_FALSE(base64.contains('\n'));

    const QJsonObject listing = logs_testing::zipListing(zip);
    EXPECT_EQ(listing.value("comment").toString(), "VAXO logs");
    const QString clientLog = QDir(logFolder()).entryList({ "*.client.log" }, QDir::Files).value(0);
    // Of the twelve service logs the ten newest go in, 02 to 11.
    EXPECT_EQ(sorted(logs_testing::entryNames(listing)),
              sorted(QStringList { clientLog, "netif.txt" } + names("service-", { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 })));
    for (const QJsonValue& value : listing.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        // The search runs on the unpacked text, because compression hides a string in the
        // archive's own bytes.
        for (const QString& secret : kSecrets)
            EXPECT_FALSE(entry.value("data").toString().contains(secret)) << entry.value("name").toString().toStdString();
        if (entry.value("name") == "netif.txt") {
            const QString report = entry.value("data").toString();
            EXPECT_TRUE(QRegularExpression("^> /(usr/)?sbin/ip address show$", QRegularExpression::MultilineOption)
                                .match(report).hasMatch()) << report.toStdString();
            EXPECT_TRUE(QRegularExpression("^> /(usr/)?sbin/ip route show$", QRegularExpression::MultilineOption)
                                .match(report).hasMatch()) << report.toStdString();
            EXPECT_TRUE(report.contains("inet 127.0.0.1/8")) << report.toStdString();
        }
        if (entry.value("name") == clientLog) {
            EXPECT_TRUE(entry.value("data").toString().contains("] Application: a record of this run\n"));
        }
    }
    EXPECT_FALSE(bytes.contains("never-in") || bytes.contains(kSecrets[0].toUtf8()));

    // The sizes are known only when the archive is finished, so this record is in the log on disk
    // but cannot be in the archive.
    const QStringList records = lines(logFolder() + "/" + clientLog);
    EXPECT_TRUE(records.last().endsWith(QStringLiteral("|debug] Logs: Created ZIP with size: %1, base64 size: %2")
                                                .arg(bytes.size())
                                                .arg(base64.size())))
            << records.last().toStdString();

    Logs::removeLogArchive();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Logs::logArchivePath(), QString());
    EXPECT_TRUE(QDir(path("tmp")).isEmpty());
}

TEST_F(ArchiveTest, ANewArchiveRemovesTheOneBefore)
{
    ASSERT_TRUE(Logs::init());
    QString first, second;
    ASSERT_TRUE(Logs::createLogArchive(first));
    // Taken now, since the next call replaces the path.
    const QString firstFolder = QFileInfo(Logs::logArchivePath()).absolutePath();
    ASSERT_TRUE(Logs::createLogArchive(second));
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    EXPECT_TRUE(QFileInfo::exists(Logs::logArchivePath()));
    EXPECT_EQ(QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ArchiveTest, WithNothingToPackNoArchiveAndNoFolderRemain)
{
    // A failed call must leave the caller's string as it was.
    QString base64 = "unchanged";
    EXPECT_FALSE(Logs::createLogArchive(base64));
    EXPECT_EQ(base64, "unchanged");
    EXPECT_TRUE(logged("ZipArchive: Cannot compress, empty input list"));
    EXPECT_TRUE(logged("Logs: Cannot create ZIP archive!"));
    EXPECT_EQ(Logs::logArchivePath(), QString());
    EXPECT_TRUE(QDir(path("tmp")).isEmpty());
}

TEST_F(ArchiveTest, NetworkReportEndsAProgramThatHangsAtTheTimeLimit)
{
    const QString pidFile = path("hung.pid");
    const QString report = path("netif.txt");
    // exec puts sleep in the shell's place, so the number in the file is that of the hanging
    // program. The limit of 1000 ms covers the whole report: the first program uses it up and the
    // other two are not started.
    ASSERT_TRUE(NetworkReport::write(report,
                                     { { "/bin/sh", "-c", "echo $$ > '" + pidFile + "'; echo started; exec sleep 600" },
                                       { "/bin/echo", "never" },
                                       { "/nonexistent/ip", "address" } },
                                     1000));
    const QStringList text = lines(report);
    EXPECT_TRUE(text.contains("(ended: out of time)")) << text.join('\n').toStdString();
    EXPECT_EQ(text.count("(not run: out of time)"), 2) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("> /bin/echo never"));
    // The command line is written even for a program not run; a line with just the word would be
    // its output.
    EXPECT_FALSE(text.contains("never"));
    QFile pid(pidFile);
    // The shell may be ended before it has written the file, and then there is no number to check.
    if (pid.open(QIODevice::ReadOnly)) {
        const QByteArray number = pid.readAll().trimmed();
        // A dead process keeps its /proc entry until its parent collects it, so this also shows
        // that the report waited for it.
        EXPECT_FALSE(QFileInfo::exists("/proc/" + number)) << "the hung program is still there: " << number.toStdString();
    }
}

TEST_F(ArchiveTest, NetworkReportNotesAProgramThatCannotRun)
{
    const QString report = path("netif.txt");
    // The first program does not exist; the report notes why and still runs the second.
    ASSERT_TRUE(NetworkReport::write(report, { { "/nonexistent/ip", "address" }, { "/bin/echo", "ran" } }, 7000));
    const QStringList text = lines(report);
    EXPECT_EQ(text.value(0), "> /nonexistent/ip address");
    EXPECT_TRUE(text.value(1).startsWith("(cannot run: ")) << text.value(1).toStdString();
    EXPECT_TRUE(text.contains("ran"));
}

} // namespace
