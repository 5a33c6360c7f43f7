#include "log_capture.h"

#include "vaxo/statistic.h"
#include "vaxo/wireguardmanager.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Vaxon::Vaxo::Statistic;
using Vaxon::Vaxo::VpnManagerBase;
using Vaxon::Vaxo::WireGuardManager;

namespace {

// A whole minute, so that the first count of a test lands on a minute boundary.
constexpr qint64 kStart = 1699999980;

struct Record {
    qint32 session = 0;
    qint64 counters[9] = {};
    qint32 timestamp = 0;
};

// A statistics file as written: the append counter, then the records in array order.
struct RingFile {
    qint64 counter = 0;
    std::vector<Record> records;

    static RingFile read(const QString& path)
    {
        RingFile ring;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QDataStream stream(&file);
        stream >> ring.counter;
        while (!stream.atEnd()) {
            Record record;
            stream >> record.session;
            for (qint64& counter : record.counters)
                stream >> counter;
            stream >> record.timestamp;
            ring.records.push_back(record);
        }
        return ring;
    }

    void write(const QString& path) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QDataStream stream(&file);
        stream << counter;
        for (const Record& record : records) {
            stream << record.session;
            for (qint64 counter : record.counters)
                stream << counter;
            stream << record.timestamp;
        }
    }

    const Record& newest() const
    {
        const std::size_t n = records.size();
        return records[(static_cast<std::size_t>(counter) + n - 1) % n];
    }
    // The i-th record counted back from the newest (0: the newest).
    const Record& back(std::size_t i) const
    {
        const std::size_t n = records.size();
        return records[(static_cast<std::size_t>(counter) + 2 * n - 1 - i) % n];
    }
};

class StatisticTest : public ::testing::Test {
protected:
    std::unique_ptr<Statistic> open()
    {
        return std::make_unique<Statistic>(nullptr, m_folder.path(), [this] { return m_now; });
    }
    QString speedFile() const { return m_folder.filePath("statistics.speed"); }
    QString dayFile() const { return m_folder.filePath("statistics.day"); }

    // A tunnel session of `seconds` counts from m_now on, growing by 1000 and 100 bytes a second;
    // its manager reports the end, or just goes (as a WireGuard one whose controller was killed).
    void runSession(Statistic& statistic, int seconds, bool reportEnd = true)
    {
        WireGuardManager manager("u", "p");
        statistic.onVaxoManager(&manager);
        emit manager.bytecountActivated();
        emit manager.stateChanged(VpnManagerBase::TunnelUp);
        for (int i = 1; i <= seconds; ++i) {
            emit manager.bytecount(1000 * i, 100 * i);
            if (i < seconds)
                ++m_now;
        }
        if (reportEnd)
            emit manager.stateChanged(VpnManagerBase::TunnelDown);
    }

    QTemporaryDir m_folder;
    qint64 m_now = kStart;
};

} // namespace

TEST_F(StatisticTest, ARunLeavesBothFilesInTheirFormat)
{
    qint32 session = 0;
    {
        auto statistic = open();
        session = static_cast<qint32>(m_now);
        runSession(*statistic, 75);
    }
    EXPECT_EQ(QFile(speedFile()).size(), 48008);
    EXPECT_EQ(QFile(dayFile()).size(), 115208);

    const RingFile speed = RingFile::read(speedFile());
    ASSERT_EQ(speed.records.size(), 600u);
    EXPECT_EQ(speed.counter, 75);
    EXPECT_EQ(speed.newest().session, session);
    EXPECT_EQ(speed.newest().timestamp, kStart + 74);
    EXPECT_EQ(speed.newest().counters[0], 75000);
    EXPECT_EQ(speed.newest().counters[1], 7500);
    for (int i = 2; i < 9; ++i)
        EXPECT_EQ(speed.newest().counters[i], 0);
    EXPECT_EQ(speed.records[0].timestamp, kStart);
    EXPECT_EQ(speed.records[0].counters[0], 1000);

    // One record a minute: at the start, a minute later, and for the minute of the session's
    // last count, holding its final counts.
    const RingFile day = RingFile::read(dayFile());
    ASSERT_EQ(day.records.size(), 1440u);
    EXPECT_EQ(day.counter, 3);
    EXPECT_EQ(day.records[0].timestamp, kStart);
    EXPECT_EQ(day.records[0].counters[0], 1000);
    EXPECT_EQ(day.records[1].timestamp, kStart + 60);
    EXPECT_EQ(day.records[1].counters[0], 61000);
    EXPECT_EQ(day.records[2].timestamp, kStart + 120);
    EXPECT_EQ(day.records[2].session, session);
    EXPECT_EQ(day.records[2].counters[0], 75000);
    EXPECT_EQ(day.records[2].counters[1], 7500);
}

// A day of reconnects and time without a tunnel: each count shows in the second and the minute
// it came in, and no minute shows more than it counted. Every count adds 1000 bytes received
// and 100 sent; a session's first count is its first second's.
TEST_F(StatisticTest, HistoriesShowEachCountWhenItCameAcrossReconnectsAndTimeWithoutATunnel)
{
    struct Session {
        qint64 start; // seconds after kStart
        int counts;   // one a second from the start
        qint64 end;   // the tunnel's end, seconds after kStart
    };
    const Session sessions[] = {
        { 30, 150, 182 },  // 59 counts after its last whole minute, its end in the minute after
        { 190, 100, 290 }, // a reconnect 8 s later
        { 293, 5, 298 },   // a short one in the same minute
        { 299, 122, 425 }, // its first minute takes over the minute the two before ended in
        { 845, 200, 1050 } // after seven minutes without a tunnel
    };
    // When the speed history is looked at: the 60th count of the last session.
    const qint64 speedCheck = 904;
    std::vector<bool> counted(1500, false);
    QVariantMap speed;
    auto statistic = open();
    for (const Session& session : sessions) {
        WireGuardManager manager("u", "p");
        statistic->onVaxoManager(&manager);
        m_now = kStart + session.start;
        emit manager.bytecountActivated();
        emit manager.stateChanged(VpnManagerBase::TunnelUp);
        for (int i = 1; i <= session.counts; ++i) {
            m_now = kStart + session.start + i - 1;
            counted[static_cast<std::size_t>(m_now - kStart)] = true;
            emit manager.bytecount(1000 * i, 100 * i);
            if (m_now == kStart + speedCheck)
                speed = statistic->latest10MinSpeed();
        }
        m_now = kStart + session.end;
        emit manager.stateChanged(VpnManagerBase::TunnelDown);
    }
    m_now = kStart + 1450;

    // Counts in the `length` seconds or minutes up to `end` (seconds after kStart), oldest first.
    auto expected = [&counted](qint64 end, int length, int period, qint64 bytes) {
        QList<qint64> values;
        for (qint64 slot = end - (length - 1) * period; slot <= end; slot += period) {
            qint64 value = 0;
            for (qint64 second = slot - period + 1; second <= slot; ++second)
                value += second >= 0 && counted[static_cast<std::size_t>(second)] ? bytes : 0;
            values << value;
        }
        return values;
    };
    auto values = [](const QVariant& list) {
        QList<qint64> result;
        for (const QVariant& value : list.toList())
            result << value.toLongLong();
        return result;
    };
    // A list as runs of equal values ("0x300 1000x115 ..."), which a failure can show whole.
    auto runs = [](const QList<qint64>& list) {
        std::string text;
        for (int i = 0, n = 1; i < list.size(); ++i, ++n) {
            if (i + 1 == list.size() || list.at(i + 1) != list.at(i)) {
                text += std::to_string(list.at(i)) + "x" + std::to_string(n) + " ";
                n = 0;
            }
        }
        return text;
    };
    EXPECT_EQ(runs(values(speed.value("input"))), runs(expected(speedCheck, 599, 1, 1000)));
    EXPECT_EQ(runs(values(speed.value("output"))), runs(expected(speedCheck, 599, 1, 100)));
    // The whole minutes up to now, the last six without a tunnel.
    const qint64 lastMinute = 1440;
    for (const QVariantMap& traffic : { statistic->oneHourTraffic(), statistic->oneDayTraffic() }) {
        const QVariantMap history = traffic.value("history").toMap();
        const int length = history.value("input").toList().size();
        EXPECT_EQ(runs(values(history.value("input"))), runs(expected(lastMinute, length, 60, 1000))) << length;
        EXPECT_EQ(runs(values(history.value("output"))), runs(expected(lastMinute, length, 60, 100))) << length;
        EXPECT_EQ(traffic.value("input").toLongLong(), 1000 * std::count(counted.begin(), counted.end(), true));
    }
}

TEST_F(StatisticTest, AGapWhileClosedIsFilledWithEmptyRecords)
{
    struct Case {
        const char* name;
        qint64 closed;
        qint64 speedAdded; // -1: the ring is emptied
        qint64 dayAdded;
    };
    for (const Case& c : { Case { "90 s", 90, 90, 1 }, Case { "599 s", 599, 599, 9 }, Case { "600 s", 600, -1, 10 },
                           Case { "a day", 86400, -1, -1 }, Case { "a clock that went back", -30, 0, 0 } }) {
        QFile::remove(speedFile());
        QFile::remove(dayFile());
        m_now = kStart;
        // The last count on a whole minute: the newest second and the newest minute are one.
        runSession(*open(), 61);
        const RingFile speedBefore = RingFile::read(speedFile());
        const RingFile dayBefore = RingFile::read(dayFile());
        const qint32 newestSecond = speedBefore.newest().timestamp;
        const qint32 newestMinute = dayBefore.newest().timestamp;

        m_now = newestSecond + c.closed;
        open().reset();
        const RingFile speed = RingFile::read(speedFile());
        const RingFile day = RingFile::read(dayFile());
        if (c.speedAdded < 0) {
            EXPECT_EQ(speed.counter, speedBefore.counter) << c.name;
            for (const Record& record : speed.records)
                ASSERT_EQ(record.timestamp, 0) << c.name;
        } else {
            EXPECT_EQ(speed.counter, speedBefore.counter + c.speedAdded) << c.name;
            for (qint64 i = 0; i < c.speedAdded; ++i) {
                const Record& added = speed.back(static_cast<std::size_t>(c.speedAdded - 1 - i));
                ASSERT_EQ(added.timestamp, newestSecond + 1 + i) << c.name;
                ASSERT_EQ(added.session, 0) << c.name;
                ASSERT_EQ(added.counters[0], 0) << c.name;
            }
        }
        // The day ring counts from its own newest record, a minute apart.
        const qint64 minutes = (m_now - newestMinute) / 60;
        if (c.dayAdded < 0) {
            EXPECT_EQ(day.counter, dayBefore.counter) << c.name;
            EXPECT_EQ(day.newest().timestamp, 0) << c.name;
        } else {
            EXPECT_EQ(minutes, c.dayAdded) << c.name;
            EXPECT_EQ(day.counter, dayBefore.counter + c.dayAdded) << c.name;
            if (c.dayAdded > 0) {
                EXPECT_EQ(day.newest().timestamp, newestMinute + 60 * c.dayAdded) << c.name;
            }
        }
    }
}

TEST_F(StatisticTest, AFileThatIsNotOursIsRefusedAndReplaced)
{
    RingFile good;
    good.counter = 5;
    good.records.resize(600);
    for (int i = 0; i < 5; ++i)
        good.records[static_cast<std::size_t>(i)].timestamp = static_cast<qint32>(kStart - 100 + i);
    struct Case {
        const char* name;
        std::function<void(RingFile&)> spoil;
        qint64 extraBytes;
    };
    const std::vector<Case> cases = {
        // The counter picks the newest record: a negative one would pick one outside the ring.
        { "negative record count", [](RingFile& ring) { ring.counter = -1; }, 0 },
        { "most negative record count", [](RingFile& ring) { ring.counter = std::numeric_limits<qint64>::min(); }, 0 },
        { "negative counter in a record", [](RingFile& ring) { ring.records[3].counters[1] = -5; }, 0 },
        { "negative timestamp", [](RingFile& ring) { ring.records[4].timestamp = -1; }, 0 },
        { "one record short", [](RingFile& ring) { ring.records.pop_back(); }, 0 },
        { "one byte short", [](RingFile&) {}, -1 },
        { "longer than a ring", [](RingFile&) {}, 1 },
    };
    for (const Case& c : cases) {
        RingFile spoilt = good;
        c.spoil(spoilt);
        spoilt.write(speedFile());
        if (c.extraBytes != 0) {
            ASSERT_TRUE(QFile(speedFile()).resize(QFile(speedFile()).size() + c.extraBytes));
        }
        LogCapture log;
        m_now = kStart;
        auto statistic = open();
        EXPECT_EQ(log.lines().filter("Statistics: Refused file " + speedFile()).size(), 1)
                << c.name << ": " << log.lines().join('\n').toStdString();
        const QVariantList input = statistic->latest10MinSpeed().value("input").toList();
        EXPECT_EQ(input.size(), 599) << c.name;
        statistic.reset();
        const RingFile written = RingFile::read(speedFile());
        EXPECT_EQ(written.counter, 0) << c.name << ": the refused data must not come back";
        EXPECT_EQ(written.records.size(), 600u) << c.name;
    }
    // The good file is taken (and its gap filled).
    good.write(speedFile());
    LogCapture log;
    m_now = kStart;
    open().reset();
    EXPECT_TRUE(log.lines().filter("Refused").isEmpty());
    EXPECT_EQ(RingFile::read(speedFile()).counter, 5 + 96);
}

TEST_F(StatisticTest, HistoriesAreDifferencesWithinASessionAndRawCountsAcrossOne)
{
    auto statistic = open();
    runSession(*statistic, 3); // 1000/100, 2000/200, 3000/300
    ++m_now;
    runSession(*statistic, 2); // a new session: 1000/100, 2000/200
    const QVariantList input = statistic->latest10MinSpeed().value("input").toList();
    const QVariantList output = statistic->latest10MinSpeed().value("output").toList();
    ASSERT_EQ(input.size(), 599);
    QList<qint64> lastInput;
    QList<qint64> lastOutput;
    for (int i = 594; i < 599; ++i) {
        lastInput << input.at(i).toLongLong();
        lastOutput << output.at(i).toLongLong();
    }
    // The first pair of a session gives its raw counts, later pairs the growth.
    EXPECT_EQ(lastInput, QList<qint64>({ 1000, 1000, 1000, 1000, 1000 }));
    EXPECT_EQ(lastOutput, QList<qint64>({ 100, 100, 100, 100, 100 }));
    EXPECT_EQ(input.at(593).toLongLong(), 0);
}

TEST_F(StatisticTest, TheHourAndTheDayAddUpTheMinutes)
{
    auto statistic = open();
    runSession(*statistic, 130); // minutes at 0, 60 and 120 s
    const QVariantMap hour = statistic->oneHourTraffic();
    const QVariantMap history = hour.value("history").toMap();
    EXPECT_EQ(history.value("input").toList().size(), 59);
    EXPECT_EQ(statistic->oneDayTraffic().value("history").toMap().value("input").toList().size(), 1439);
    // Three minute records of one session: the first raw, then the growth to the session's end.
    EXPECT_EQ(hour.value("input").toLongLong(), 130000);
    EXPECT_EQ(hour.value("output").toLongLong(), 13000);
    EXPECT_EQ(statistic->oneDayTraffic().value("input").toLongLong(), 130000);
}

TEST_F(StatisticTest, ASessionWhoseManagerGoesSilentlyKeepsItsLastMinute)
{
    for (const bool reportEnd : { true, false }) {
        m_now = kStart + 3600;
        auto statistic = open();
        runSession(*statistic, 30, reportEnd);
        EXPECT_EQ(statistic->oneHourTraffic().value("input").toLongLong(), 30000) << reportEnd;
        EXPECT_EQ(statistic->oneHourTraffic().value("output").toLongLong(), 3000) << reportEnd;
        // Another session later: the first one's counts stay where they were.
        m_now += 10;
        runSession(*statistic, 5, reportEnd);
        EXPECT_EQ(statistic->oneHourTraffic().value("input").toLongLong(), 30000 + 5000) << reportEnd;
        statistic.reset();
        QFile::remove(speedFile());
        QFile::remove(dayFile());
    }
}

TEST_F(StatisticTest, CountsThatGoBackWithinASessionCountNothing)
{
    RingFile day;
    day.records.resize(1440);
    day.counter = 3;
    for (int i = 0; i < 3; ++i) {
        day.records[static_cast<std::size_t>(i)].session = 7;
        day.records[static_cast<std::size_t>(i)].timestamp = static_cast<qint32>(kStart + 60 * i);
    }
    day.records[0].counters[0] = 500;
    day.records[1].counters[0] = 900;
    day.records[1].counters[1] = 40;
    day.records[2].counters[0] = 100; // read went back
    day.records[2].counters[1] = 90;
    day.write(dayFile());
    m_now = kStart + 150;
    LogCapture log;
    auto statistic = open();
    const QVariantMap hour = statistic->oneHourTraffic();
    EXPECT_EQ(hour.value("input").toLongLong(), 500 + 400 + 0);
    EXPECT_EQ(hour.value("output").toLongLong(), 0 + 40 + 0);
    EXPECT_EQ(log.lines().filter("Statistics: TunTapReadBytes value less than 'in' value.").size(), 1);
}

TEST_F(StatisticTest, SpeedIsReportedEveryPollingInterval)
{
    auto statistic = open();
    QSignalSpy speed(statistic.get(), &Statistic::currentSpeed);
    statistic->startSpeedPolling(2);
    runSession(*statistic, 5);
    ASSERT_EQ(speed.size(), 2);
    EXPECT_EQ(speed.at(0).at(0).toUInt(), 1000u);
    EXPECT_EQ(speed.at(0).at(1).toUInt(), 100u);
    LogCapture log;
    statistic->startSpeedPolling(5);
    EXPECT_EQ(log.lines().filter("Statistics: Speed polling is running already: 2  sec").size(), 1);
    statistic->stopSpeedPolling();
    speed.clear();
    runSession(*statistic, 4);
    EXPECT_TRUE(speed.isEmpty());
}

TEST_F(StatisticTest, CountsWithoutASessionAreNotRecorded)
{
    auto statistic = open();
    LogCapture log;
    statistic->onLineReaded("OpenVPN STATISTICS");
    statistic->onLineReaded("TUN/TAP read bytes,500");
    statistic->onLineReaded("END");
    EXPECT_EQ(log.lines().filter("Statistics: Statistical data received before starting of new session").size(), 1);
    EXPECT_EQ(statistic->latest10MinSpeed().value("input").toList().last().toLongLong(), 0);
}

TEST(StatisticUnits, MegabytesAndMegabits)
{
    QTemporaryDir folder;
    const Statistic statistic(nullptr, folder.path(), [] { return kStart; });
    const struct {
        qlonglong value;
        const char* megabytes;
        const char* megabits;
    } cases[] = {
        { 0, "0 MB", "0 Mbit/s" },
        { -5, "0 MB", "0 Mbit/s" },
        { 10000, "0 MB", "0.1Mbit/s" },
        { 1572864, "1.5MB", "12.6Mbit/s" },
        { 1048576000, "1000.0MB", "8388.6Mbit/s" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statistic.toMB(c.value).toStdString(), c.megabytes) << c.value;
        EXPECT_EQ(statistic.toMbitPerSec(c.value).toStdString(), c.megabits) << c.value;
    }
}
