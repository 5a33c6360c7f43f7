/*
 * Runs the logger on a scratch folder and reads its files back line by line. The fixture installs
 * outsideHandler before Logs::init(), so a message ends up in g_outside when the logger has not
 * taken over, and in the client log once it has. Tests then split the lines into time, type and
 * message and compare those with what they sent. Write errors are staged by swapping the logger's
 * open descriptor for /dev/full. The logger, the environment and the message handler belong to the
 * whole process, so the tests count on each having a process of its own.
 */
#include "app/logs/logs.h"

#include "logs_testing.h"
#include "vaxo/vpnproviderbase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <thread>
#include <type_traits>
#include <vector>

using Vaxon::Logs;

namespace {

// Captures 1, 2 and 3 are the time, the type and the message. Here \d matches Latin digits only,
// so the test that runs in a locale with other digits compares characters instead of using this.
const QRegularExpression kRecord(
        QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\|(debug|info|warning|critical)\\] (.*)$"));
const QRegularExpression kClientLogName(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d--\\d\\d-\\d\\d-\\d\\d\\.client\\.log$"));

// Messages that reach the toolkit's handler while ours is not installed.
QStringList g_outside;
void outsideHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_outside << message;
}

class LogsTest : public logs_testing::ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        g_outside.clear();
        // This must come before Logs::init(), which replaces the handler; installed later, it
        // would take the messages away from the logger.
        qInstallMessageHandler(&outsideHandler);
    }

    // This run's client log: the newest "*.client.log" in the folder.
    QString clientLog() const
    {
        const QFileInfoList files = QDir(logFolder()).entryInfoList({ "*.client.log" }, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().absoluteFilePath();
    }

    // Every client log's lines, oldest file first: the stamp in the name runs from year to second
    // with fixed widths, so name order is time order. A reload can leave a second file, and its
    // records must follow those of the first.
    QStringList records() const
    {
        QStringList all;
        for (const QFileInfo& file :
             QDir(logFolder()).entryInfoList({ "*.client.log" }, QDir::Files, QDir::Name))
            all << lines(file.absoluteFilePath());
        return all;
    }

    // The message parts of every record, checking on the way that each line is a whole record.
    QStringList messages() const
    {
        QStringList result;
        for (const QString& line : records()) {
            const QRegularExpressionMatch match = kRecord.match(line);
            // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a
            // value. A line that does not match still adds an empty message, so positions agree
            // with records().
            EXPECT_TRUE(match.hasMatch()) << "not a record: " << line.toStdString();
            result << match.captured(3);
        }
        return result;
    }

    // Points the descriptor the logger writes to at /dev/full, so its next write fails the way
    // it does on a full disk. The descriptor is found by what it has open: after a reload in a
    // new second the closed file and the new one may carry the same modification time.
    void failNextWrite() const
    {
        int target = -1;
        // Each entry is a link named after its descriptor number and pointing to what that
        // descriptor has open. A descriptor already moved to /dev/full no longer points into the
        // log folder, so a second call succeeds only if the logger has opened its file again.
        for (const QFileInfo& entry : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QFileInfo open(entry.symLinkTarget());
            if (open.absolutePath() == logFolder() && open.fileName().endsWith(QLatin1String(".client.log")))
                target = entry.fileName().toInt();
        }
        ASSERT_GE(target, 0) << "the client log is not open";
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        // dup2 closes the log file and puts /dev/full under the same number, so the logger notices
        // nothing until its next write fails.
        ASSERT_EQ(::dup2(full, target), target);
        ::close(full);
    }
};

TEST_F(LogsTest, RunFilesAreNamedByTheStampAndEveryMessageIsOneRecord)
{
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    ASSERT_TRUE(Logs::init());
    EXPECT_EQ(Logs::logDirectory(), logFolder());

    const QString client = clientLog();
    const QString name = QFileInfo(client).fileName();
    ASSERT_TRUE(kClientLogName.match(name).hasMatch()) << name.toStdString();
    const QString stamp = name.left(name.indexOf('.'));
    EXPECT_EQ(Logs::tunnelLogPath(), logFolder() + "/" + stamp + ".vaxo.log");
    EXPECT_FALSE(QFile::exists(Logs::tunnelLogPath())) << "OpenVPN makes its own log";

    // The tunnel driver takes its OpenVPN log path from a source of this shape.
    static_assert(std::is_convertible_v<decltype(&Logs::tunnelLogPath), Vaxon::Vaxo::VpnProviderBase::LogPathSource>);
    const Vaxon::Vaxo::VpnProviderBase::LogPathSource source = &Logs::tunnelLogPath;
    EXPECT_EQ(source(), Logs::tunnelLogPath());

    // C strings are streamed without quotes, unlike QString, so the records hold the bare text.
    qDebug() << "plain debug";
    qInfo() << "some info";
    qWarning() << "a warning";
    qCritical() << "a critical one";
    // Neither timer warning may leave a record: in the expected list "server said" follows "a
    // critical one" directly. The second has text added at the end, so the filter cannot compare
    // the whole message.
    qWarning("QObject::startTimer: Timers cannot have negative intervals");
    qWarning("QObject::startTimer: Timers cannot have negative intervals (and more)");
    // Line breaks and tabs must come out as two-character escapes. Otherwise the second line,
    // which has the form of a record, would be read back as one.
    qWarning().noquote() << "server said:\n[2000-01-01T00:00:00.000|critical] forged\r\ttab";
    // The banner makes seven debug records: three of dashes, the title, three of dashes.
    Logs::writeSeparator("CONNECTION PROCESS COMPLETED");
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1000);

    const QString dashes(64, '-');
    const QStringList expected = { "plain debug",
                                   "some info",
                                   "a warning",
                                   "a critical one",
                                   "server said:\\n[2000-01-01T00:00:00.000|critical] forged\\r\\ttab",
                                   dashes,
                                   dashes,
                                   dashes,
                                   "CONNECTION PROCESS COMPLETED",
                                   dashes,
                                   dashes,
                                   dashes };
    const QStringList types = { "debug", "info", "warning", "critical", "warning", "debug", "debug", "debug",
                                "debug", "debug", "debug", "debug" };
    const QStringList all = lines(client);
    // The loop indexes three lists by the same number, so a wrong count has to stop the test here.
    ASSERT_EQ(all.size(), expected.size()) << all.join('\n').toStdString();
    for (int i = 0; i < all.size(); ++i) {
        const QRegularExpressionMatch match = kRecord.match(all[i]);
        ASSERT_TRUE(match.hasMatch()) << all[i].toStdString();
        const QDateTime time = QDateTime::fromString(match.captured(1), "yyyy-MM-ddThh:mm:ss.zzz");
        EXPECT_TRUE(time >= before && time <= after) << all[i].toStdString();
        EXPECT_EQ(match.captured(2), types[i]);
        EXPECT_EQ(match.captured(3), expected[i]);
    }
    EXPECT_TRUE(g_outside.isEmpty()) << "messages went to the file only";
}

// A record is what the toolkit makes of the message pattern, character for character: here in a
// locale with digits of its own, which the pattern's time is written in. Each record is framed by
// the toolkit's own formatting just before and just after it, so its time lies between theirs.
TEST_F(LogsTest, RecordsAreThePatternAsTheToolkitFormatsIt)
{
    ::setenv("LC_ALL", "ar_EG.UTF-8", 1);
    // With Latin digits the comparison below could not show that the logger follows the locale.
    ASSERT_NE(QLocale::system().zeroDigit(), QLatin1Char('0')) << "the locale keeps to Latin digits";
    ASSERT_TRUE(Logs::init());

    const QMessageLogContext context;
    const QString message = QStringLiteral("a message");
    const QList<QtMsgType> types = { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg };
    QStringList before, after;
    for (const QtMsgType type : types) {
        before << qFormatLogMessage(type, context, message);
        qt_message_output(type, context, message);
        after << qFormatLogMessage(type, context, message);
    }

    const QStringList all = lines(clientLog());
    ASSERT_EQ(all.size(), types.size()) << all.join('\n').toStdString();
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].size(), before[i].size()) << all[i].toStdString();
        // Text order is time order here: the time's fields run from year to millisecond at fixed
        // widths, and the digits' codes ascend from zero to nine.
        EXPECT_LE(before[i], all[i]);
        EXPECT_LE(all[i], after[i]);
        // Digits where the toolkit writes digits, and the same text everywhere else.
        for (int k = 0; k < all[i].size() && k < before[i].size(); ++k) {
            const bool digit = before[i][k].isDigit();
            EXPECT_EQ(all[i][k].isDigit(), digit) << all[i].toStdString() << " at " << k;
            // Values may differ as time passes, but the script may not. Clearing the low four bits
            // leaves the block: Arabic-Indic 3 and 9, U+0663 and U+0669, both give 0x660, while a
            // Latin 3, 0x33, gives 0x30.
            if (digit)
                EXPECT_EQ(all[i][k].unicode() & ~0xF, before[i][k].unicode() & ~0xF) << all[i].toStdString() << " at " << k;
            else
                EXPECT_EQ(all[i][k], before[i][k]) << all[i].toStdString() << " at " << k;
        }
    }
}

// The time of a record is local time in the zone that holds when it is written: a change of TZ
// shows in the very next record.
TEST_F(LogsTest, RecordsFollowAChangeOfTimeZone)
{
    ASSERT_TRUE(Logs::init());
    struct Zone {
        const char* tz;
        qint64 offsetSeconds;
    };
    // POSIX TZ offsets count westward, so -5:30 lies east of UTC: 5 * 3600 + 30 * 60 = 19800
    // seconds. Coming back to UTC0 shows that no earlier zone is kept.
    const Zone zones[] = { { "UTC0", 0 }, { "<+0530>-5:30", 19800 }, { "<-07>7", -25200 }, { "UTC0", 0 } };
    QList<qint64> earliest, latest;
    for (const Zone& zone : zones) {
        ::setenv("TZ", zone.tz, 1);
        earliest << QDateTime::currentMSecsSinceEpoch();
        qDebug().noquote() << "in" << zone.tz;
        latest << QDateTime::currentMSecsSinceEpoch();
    }
    ::unsetenv("TZ");

    const QStringList all = lines(clientLog());
    ASSERT_EQ(all.size(), int(std::size(zones))) << all.join('\n').toStdString();
    for (int i = 0; i < all.size(); ++i) {
        const QRegularExpressionMatch match = kRecord.match(all[i]);
        ASSERT_TRUE(match.hasMatch()) << all[i].toStdString();
        EXPECT_EQ(match.captured(3), QStringLiteral("in %1").arg(zones[i].tz));
        // The record's wall-clock time, read as if it were UTC, less the zone's offset.
        QDateTime written = QDateTime::fromString(match.captured(1), "yyyy-MM-ddThh:mm:ss.zzz");
        // Only the label changes, not the clock reading. A record written at noon UTC in the +0530
        // zone says 17:30; read as UTC and less 19800 seconds, it is noon again.
        written.setTimeSpec(Qt::UTC);
        const qint64 instant = written.toMSecsSinceEpoch() - zones[i].offsetSeconds * 1000;
        EXPECT_GE(instant, earliest[i]) << all[i].toStdString();
        EXPECT_LE(instant, latest[i]) << all[i].toStdString();
    }
}

TEST_F(LogsTest, PruneKeepsTheThirtyNewestOfEachKindAndNothingElse)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-100);
    QStringList newestClient, newestTunnel;
    // 35 logs of each kind, one hour apart: indexes 0 to 4 should go and 5 to 34 stay, which makes
    // thirty.
    for (int i = 0; i < 35; ++i) {
        const QDateTime when = base.addSecs(3600 * i);
        const QString stamp = when.toString("yyyy-MM-dd--hh-mm-ss");
        writeFile(logFolder() + "/" + stamp + ".client.log", "old client\n", when);
        // The tunnel logs' times are offset so that the two kinds interleave.
        writeFile(logFolder() + "/" + stamp + ".vaxo.log", "old tunnel\n", when.addSecs(1800));
        if (i >= 5) {
            newestClient << stamp + ".client.log";
            newestTunnel << stamp + ".vaxo.log";
        }
    }
    // Older than every log, so only their names could get them pruned.
    const QStringList others = { "client.log", "vaxo.log", "netif.txt", "a.b.client.log", "x.client.log.old",
                                 "2000-01-01--00-00-00.client.log.txt" };
    for (const QString& other : others)
        writeFile(logFolder() + "/" + other, "other\n", base.addDays(-10));
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/1999-01-01--00-00-00.client.log"));

    ASSERT_TRUE(Logs::init());

    const QStringList client = QDir(logFolder()).entryList({ "*.client.log" }, QDir::Files, QDir::Name);
    const QStringList tunnel = QDir(logFolder()).entryList({ "*.vaxo.log" }, QDir::Files, QDir::Name);
    const QString thisRun = QFileInfo(clientLog()).fileName();
    EXPECT_FALSE(newestClient.contains(thisRun));
    // This run's log comes on top of the thirty kept. a.b.client.log fits the wildcard of the
    // listing but has no stamp, so pruning must leave it.
    QStringList expectedClient = newestClient + QStringList { thisRun, "a.b.client.log" };
    expectedClient.sort();
    QStringList expectedTunnel = newestTunnel;
    expectedTunnel.sort();
    EXPECT_EQ(client, expectedClient);
    EXPECT_EQ(tunnel, expectedTunnel);
    for (const QString& other : others)
        EXPECT_TRUE(QFile::exists(logFolder() + "/" + other)) << other.toStdString();
    EXPECT_TRUE(QFileInfo(logFolder() + "/1999-01-01--00-00-00.client.log").isDir());
}

struct UnusableFolder {
    const char* name;
    const char* blocker;  // a regular file placed here, relative to the scratch data folder
    const char* dataHome; // XDG_DATA_HOME, relative to the scratch folder
    const char* warning;  // the start of the warning init gives
};

void PrintTo(const UnusableFolder& c, std::ostream* out)
{
    *out << c.name;
}

class LogsUnusableFolderTest : public LogsTest, public ::testing::WithParamInterface<UnusableFolder> {};

TEST_P(LogsUnusableFolderTest, InitFailsWithTheWarningAndNothingIsRouted)
{
    const UnusableFolder& c = GetParam();
    // A file where a folder is needed makes the creation fail for root as well, which permission
    // bits would not.
    writeFile(path(c.blocker), "in the way\n");
    ::setenv("XDG_DATA_HOME", QFile::encodeName(path(c.dataHome)).constData(), 1);

    EXPECT_FALSE(Logs::init());
    ASSERT_EQ(g_outside.size(), 1) << g_outside.join('\n').toStdString();
    EXPECT_TRUE(g_outside.first().startsWith(c.warning)) << g_outside.first().toStdString();

    g_outside.clear();
    qDebug() << "still outside";
    EXPECT_EQ(g_outside, QStringList { "still outside" });

    g_outside.clear();
    // Each getter returns an empty string and logs one message; the two differ in the colon after
    // "error".
    EXPECT_EQ(Logs::logDirectory(), QString());
    EXPECT_EQ(Logs::tunnelLogPath(), QString());
    ASSERT_EQ(g_outside.size(), 2);
    EXPECT_TRUE(g_outside[0].startsWith("Debug: log directory doesn't exist or cd command error "));
    EXPECT_TRUE(g_outside[1].startsWith("Debug: log directory doesn't exist or cd command error: "));
}

// In the first case the data folder's own parent is a file, so the path to the application folder
// cannot be made. In the second that folder exists, made by writeFile() for the blocker, and only
// logs is taken.
INSTANTIATE_TEST_SUITE_P(
        Cases, LogsUnusableFolderTest,
        ::testing::Values(
                UnusableFolder { "DataHomeUnderAFile", "data/file", "data/file/share",
                                 "Debug: init: log directory doesn't exist or mkpath command error: " },
                UnusableFolder { "LogsIsAFile", "data/VAXO/logs", "data",
                                 "Debug: init: log directory doesn't exist or mkdir command error: " }),
        [](const ::testing::TestParamInfo<UnusableFolder>& info) { return std::string(info.param.name); });

TEST_F(LogsTest, MessagesFromManyThreadsLandWhole)
{
    ASSERT_TRUE(Logs::init());
    constexpr int kThreads = 8;
    constexpr int kPerThread = 400;
    const QString padding(300, 'x');
    QSet<QString> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            expected << QStringLiteral("thread %1 message %2 %3").arg(t).arg(i).arg(padding);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is copied, since the loop goes on changing it; padding outlives the threads, which
            // are joined before the block ends.
            threads.emplace_back([t, &padding] {
                for (int i = 0; i < kPerThread; ++i) {
                    if (i % 50 == 0)
                        Logs::writeSeparator(QStringLiteral("banner %1 %2").arg(t).arg(i));
                    qDebug().noquote() << QStringLiteral("thread %1 message %2 %3").arg(t).arg(i).arg(padding);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    const QStringList all = messages();
    QStringList got;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].startsWith("banner ")) {
            // A banner's seven lines stay together.
            ASSERT_GE(i, 3);
            ASSERT_LT(i + 3, all.size());
            for (int k : { -3, -2, -1, 1, 2, 3 })
                EXPECT_EQ(all[i + k], QString(64, '-'));
            continue;
        }
        if (all[i] != QString(64, '-'))
            got << all[i];
    }
    // The set hides duplicates, so the count of 8 * 400 = 3200 is checked as well.
    EXPECT_EQ(got.size(), kThreads * kPerThread);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), expected);
}

TEST_F(LogsTest, AWriteFailureReopensTheLogAndKeepsTheMessage)
{
    ASSERT_TRUE(Logs::init());
    qDebug() << "before the failure";
    failNextWrite();
    // This write hits /dev/full. The logger must reopen the file, note the reload and write the
    // same message again.
    qWarning().noquote() << "the message that failed";
    qDebug().noquote() << "after the reload";

    const QStringList all = messages();
    const int reload = all.indexOf("--- Reloading log file ---");
    ASSERT_GE(reload, 0) << all.join('\n').toStdString();
    EXPECT_EQ(all.count("--- Reloading log file ---"), 1);
    EXPECT_EQ(all.mid(reload + 1), (QStringList { "the message that failed", "after the reload" }));
    EXPECT_TRUE(all.contains("before the failure"));
    for (const QString& line : records()) {
        if (line.endsWith("] --- Reloading log file ---")) {
            EXPECT_TRUE(line.contains("|warning] ")) << line.toStdString();
        }
    }
    EXPECT_TRUE(g_outside.isEmpty()) << g_outside.join('\n').toStdString();
}

TEST_F(LogsTest, ReloadsStopAtTheLimit)
{
    ASSERT_TRUE(Logs::init());
    // 1001 failures, 0 to 1000: number 999 is the thousandth and the last to be reloaded. The
    // wrapper stops the loop when failNextWrite() fails, since an ASSERT inside a helper only
    // leaves the helper.
    for (int i = 0; i <= 1000; ++i) {
        ASSERT_NO_FATAL_FAILURE(failNextWrite());
        qDebug().noquote() << "failure" << i;
    }
    const QStringList all = messages();
    EXPECT_EQ(all.count("--- Reloading log file ---"), 1000);
    EXPECT_TRUE(all.contains("failure 999"));
    EXPECT_FALSE(all.contains("failure 1000")) << "the 1001st failure is not reloaded";
}

} // namespace

int main(int argc, char** argv)
{
    // The application object comes first and lives through all the tests, which use Qt's
    // application name and paths.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
