/*
 * Turns a tunnel's running byte totals into per-second and per-minute histories held in two ring
 * buffers. A byte count from a manager appends a blank record and is then replayed as text lines;
 * the closing END line copies the parsed totals into that record and, on whole minutes, into the
 * day ring. Records hold totals since their session began, so the histories subtract neighbours
 * with equal session ids and take the newer totals unchanged when the ids differ. The constructor
 * loads both rings and brings them up to the present; the destructor saves them. Session id 0
 * means that no session is counting.
 */
#include "vaxo/statistic.h"

#include "utils/constants.h"
#include "utils/utils.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QVariantList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace Vaxon {
namespace Vaxo {

namespace {

const char kSpeedFile[] = "statistics.speed";
const char kDayFile[] = "statistics.day";

// The field order is the file format: a 4-byte session id, nine 8-byte counters and a 4-byte
// timestamp make the 80 bytes of kRecordBytes. A change here must be mirrored in the reading
// operator and in that constant, or readRing refuses the files by their size.
QDataStream& operator<<(QDataStream& stream, const Statistic::Data& record)
{
    stream << record.sessionId;
    for (int i = 0; i < Statistic::Data::kCounters; ++i)
        stream << record.counter(i);
    stream << record.timestamp;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Statistic::Data& record)
{
    stream >> record.sessionId;
    for (int i = 0; i < Statistic::Data::kCounters; ++i)
        stream >> record.counter(i);
    stream >> record.timestamp;
    return stream;
}

// The first run of 1 to 20 digits in `text` as an unsigned 64-bit number; nothing when there is
// none or it does not fit.
bool firstNumber(const QString& text, quint64& value)
{
    // `value` is written only on success, so a caller keeps its own default when the text has no
    // usable number.
    int start = 0;
    while (start < text.size() && !text.at(start).isDigit())
        ++start;
    if (start == text.size())
        return false;
    int end = start;
    while (end < text.size() && end - start < 20 && text.at(end).isDigit())
        ++end;
    quint64 result = 0;
    for (int i = start; i < end; ++i) {
        const quint64 digit = static_cast<quint64>(text.at(i).digitValue());
        // Tests before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 gathered so far, a next digit 5 gives exactly the 64-bit maximum and
        // passes; for a 6 the limit drops to 1844674407370955160 and the number is rejected.
        if (result > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

QString openModeText(QIODevice::OpenMode mode)
{
    return mode & QIODevice::WriteOnly ? QStringLiteral("WriteOnly") : QStringLiteral("ReadOnly");
}

// An all-zero record passes: that is what an unused slot or a filled gap of a ring looks like.
bool isPlausible(const Statistic::Data& record)
{
    if (record.sessionId < 0 || record.timestamp < 0)
        return false;
    for (int i = 0; i < Statistic::Data::kCounters; ++i) {
        if (record.counter(i) < 0)
            return false;
    }
    return true;
}

// What the minute of `newer` counted: its growth over `older` within one session, else its
// own counts (as the histories take a pair of records).
Statistic::Data minuteCount(const Statistic::Data& older, const Statistic::Data& newer)
{
    Statistic::Data count;
    for (int i = 0; i < Statistic::Data::kCounters; ++i) {
        // Example: totals 1000 then 1500 in one session give 500; if the ids differ, the result is
        // the full 1500. The floor at 0 below keeps a total that went backwards from counting as
        // negative traffic.
        const qint64 value = newer.counter(i) - (older.sessionId == newer.sessionId ? older.counter(i) : 0);
        count.counter(i) = std::max<qint64>(0, value);
    }
    return count;
}

} // namespace

// Gives the nine counters an index so that they can be looped over. The order is also their order
// in the files, so swapping two cases would exchange those counters in files already saved. Index
// 8 and anything out of range reach the last counter.
qint64& Statistic::Data::counter(int index)
{
    switch (index) {
    case 0: return TunTapReadBytes;
    case 1: return TunTapWriteBytes;
    case 2: return TcpUdpReadBytes;
    case 3: return TcpUdpWriteBytes;
    case 4: return AuthReadBytes;
    case 5: return PreCompressBytes;
    case 6: return PostCompressBytes;
    case 7: return PreDecompressBytes;
    default: return PostDecompressBytes;
    }
}

qint64 Statistic::Data::counter(int index) const
{
    // The cast only lets both overloads share one switch; the value is read and returned as a
    // copy, so a const record stays unchanged.
    return const_cast<Data*>(this)->counter(index);
}

// `counter` is the number of records ever appended and is not wrapped itself; its remainder by N
// is the slot to write next, which holds the oldest record once the ring is full.
template <int N>
void Statistic::Ring<N>::append(const Data& record)
{
    items[static_cast<std::size_t>(counter % N)] = record;
    ++counter;
}

template <int N>
int Statistic::Ring<N>::newestIndex() const
{
    // The newest record sits one slot before the next one to write. With N = 600 and 1200 records
    // appended, the remainder is 0 and the newest is slot 599. A ring with nothing appended also
    // yields slot N - 1, whose timestamp of 0 tells callers that there is no record.
    const int position = static_cast<int>(counter % N);
    return position == 0 ? N - 1 : position - 1;
}

template <int N>
int Statistic::Ring<N>::oldestIndex() const
{
    return static_cast<int>(counter % N);
}

// Each ring is read before its gap is filled, because the gap is measured from the newest record
// loaded. A file that can't be used leaves its ring empty, and the gap fill then does nothing.
Statistic::Statistic(QObject* parent, const QString& folder, Clock clock)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? Utils::appDataLocation() : folder)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); }))
{
    readRing(m_dayData, dayFilePath());
    fillGap(m_dayData, 60, "minutes", "traffic");
    readRing(m_speedData, speedFilePath());
    fillGap(m_speedData, 1, "seconds", "speed");
}

Statistic::~Statistic()
{
    writeRing(m_dayData, dayFilePath());
    writeRing(m_speedData, speedFilePath());
}

QString Statistic::speedFilePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kSpeedFile));
}

QString Statistic::dayFilePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kDayFile));
}

template <int N>
void Statistic::readRing(Ring<N>& ring, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Statistics: Can't open file" << path << ", mode" << openModeText(QIODevice::ReadOnly)
                             << ", error" << file.error();
        return;
    }
    // A file that is not exactly what this program writes is not trusted: its counter picks the
    // record that the gap fill and every later write start from.
    const qint64 expectedSize = 8 + qint64(N) * kRecordBytes;
    // Parsed into a separate ring so that a refused file leaves `ring` as it was, and held on the
    // heap because a day ring takes more than 100 KB. The expected size is 8 bytes of counter plus
    // the records: 48008 bytes for the speed file, 115208 for the day file.
    const auto copy = std::make_unique<Ring<N>>();
    Ring<N>& read = *copy;
    QString refusal;
    if (file.size() != expectedSize) {
        refusal = QStringLiteral("size %1 instead of %2 bytes").arg(file.size()).arg(expectedSize);
    } else {
        QDataStream stream(&file);
        stream >> read.counter;
        for (Data& record : read.items)
            stream >> record;
        if (stream.status() != QDataStream::Ok)
            refusal = QStringLiteral("unreadable");
        else if (read.counter < 0)
            refusal = QStringLiteral("negative record count");
        else if (!std::all_of(read.items.begin(), read.items.end(), isPlausible))
            refusal = QStringLiteral("a record with negative values");
    }
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "Statistics: Refused file" << path << "(" + refusal + "), its data is not used";
        return;
    }
    ring = read;
}

template <int N>
void Statistic::writeRing(const Ring<N>& ring, const QString& path) const
{
    QDir().mkpath(m_folder);
    // Written aside and moved into place: a program that dies while writing leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Statistics: Can't open file" << path << ", mode"
                             << openModeText(QIODevice::WriteOnly) << ", error" << file.error();
        return;
    }
    QDataStream stream(&file);
    stream << ring.counter;
    for (const Data& record : ring.items)
        stream << record;
    // The stream is checked first, so commit() is not reached after a failed write and the
    // previous file stays in place.
    if (stream.status() != QDataStream::Ok || !file.commit())
        qWarning().noquote() << "Statistics: Can't write file" << path << ", error" << file.errorString();
}

// Accounts for the time the program was not running, with zero records of session 0. Example for
// minutes: a newest record at 1200 and a clock at 1390 give 190 / 60 = 3 records, at 1260, 1320
// and 1380. A clock behind the newest record adds nothing.
template <int N>
void Statistic::fillGap(Ring<N>& ring, int period, const char* unitWord, const char* ringWord)
{
    const qint32 timestamp = ring.newest().timestamp;
    qDebug().noquote() << "Statistics: Timestamp of latest" << ringWord << "record" << timestamp;
    if (timestamp == 0)
        return;
    const qint64 count = (m_clock() - timestamp) / period;
    qDebug().noquote() << "Statistics: Count of" << unitWord << "since last record of" << ringWord
                       << "data was stored" << count;
    // A gap of N periods or more would push out everything stored, so the ring is blanked at once.
    // `counter` stays, so appending goes on from the same slot; the newest timestamp is now 0,
    // which reads as no record.
    if (count > N - 1) {
        ring.items.fill(Data());
        return;
    }
    for (qint64 i = 1; i <= count; ++i) {
        Data gap;
        gap.timestamp = static_cast<qint32>(timestamp + i * period);
        ring.append(gap);
    }
}

template <int N>
void Statistic::fillUpTo(Ring<N>& ring, qint64 timestamp, int period)
{
    // Copies of the newest record: no growth in the periods between, whether a session went on
    // (a count that came late) or none counted.
    const Data last = ring.newest();
    if (last.timestamp == 0 || timestamp <= last.timestamp)
        return;
    // Rounds the distance up to whole periods and leaves out the last, which the caller appends
    // itself. With period 60, a newest record at 1200 and a target of 1380, (180 + 59) / 60 - 1 =
    // 2 records are added, at 1260 and 1320.
    const qint64 missing = (timestamp - last.timestamp + period - 1) / period - 1;
    if (missing > N - 1) {
        ring.items.fill(Data());
        return;
    }
    for (qint64 i = 1; i <= missing; ++i) {
        Data gap = last;
        gap.timestamp = static_cast<qint32>(last.timestamp + i * period);
        ring.append(gap);
    }
}

// Whole periods between the newest record and now, so that the histories can end in zeros without
// changing the ring. With period 60, a record at 1200 and a clock at 1390, (1380 - 1200) / 60 = 3.
template <int N>
int Statistic::idlePeriods(const Ring<N>& ring, int period) const
{
    const qint32 newest = ring.at(ring.newestIndex()).timestamp;
    if (newest == 0)
        return 0;
    const qint64 now = m_clock();
    const qint64 periods = (now - now % period - newest) / period;
    // The lower bound matters in normal use: storeSessionEnd stamps its record with the end of the
    // running minute, which can lie ahead of the clock.
    return static_cast<int>(std::clamp<qint64>(periods, 0, N));
}

void Statistic::onVaxoManager(VpnManagerBase* vaxoManager)
{
    if (!vaxoManager)
        return;
    // The direct connection runs the handler inside the emitting call, so a session is closed or
    // opened before the manager goes on to its next signal.
    connect(vaxoManager, &VpnManagerBase::stateChanged, this, &Statistic::onVaxoManagerState, Qt::DirectConnection);
    connect(vaxoManager, &VpnManagerBase::bytecountActivated, this, [this, vaxoManager] {
        // The start time serves as the session id, which tells this session's totals from those of
        // earlier ones, including those loaded from the files.
        m_sessionId = static_cast<qint32>(m_clock());
        m_sessionManager = vaxoManager;
        m_dayOffset = Data();
        qDebug().noquote() << "Statistics: bytecountActivated: change current session Id to" << m_sessionId;
    }, Qt::DirectConnection);
    connect(vaxoManager, &VpnManagerBase::bytecount, this, &Statistic::onBytesCount);
    // A WireGuard tunnel ended by killing its controller never reports its end: its manager's
    // going (replaced by the next attempt's, or with the driver) ends its session, so that the
    // last minute's counts are kept.
    connect(vaxoManager, &QObject::destroyed, this, [this](QObject* manager) {
        // By the time destroyed() is emitted only the QObject part is left, so the pointer may be
        // compared but not used as a manager. The comparison also keeps a late-dying older manager
        // from ending the session of its successor.
        if (manager == m_sessionManager && m_sessionId != 0)
            onVaxoManagerState(VpnManagerBase::TunnelDown);
    }, Qt::DirectConnection);
}

void Statistic::onVaxoManagerState(VpnManagerBase::State state)
{
    if (state == VpnManagerBase::TunnelUp)
        return;
    if (m_sessionId != 0) {
        // Must come before the resets below: it needs the session id, the last totals and the day
        // offset.
        storeSessionEnd();
        m_sessionId = 0;
        m_sessionManager = nullptr;
        m_dayOffset = Data();
    }
    m_prevData = Data();
    m_curData = Data();
    qDebug().noquote() << "Statistics: change current session Id to" << m_sessionId;
}

// The order matters: the blank record goes in first, because the END line fills whatever record is
// newest. At 1260, for example, a second record and a minute record are appended empty, then END
// writes the parsed totals into both. Without a session the lines are dropped and the records stay
// zero.
void Statistic::onBytesCount(qlonglong bytesIn, qlonglong bytesOut)
{
    const qint64 now = m_clock();
    Data record;
    record.sessionId = m_sessionId;
    record.timestamp = static_cast<qint32>(now);
    // The seconds and minutes no tunnel counted keep their places: what came before them is
    // drawn when it happened, not as much later as the tunnel was down.
    fillUpTo(m_speedData, now, 1);
    m_speedData.append(record);
    if (now % 60 == 0)
        addMinuteRecord(record);
    onLineReaded(QStringLiteral("OpenVPN STATISTICS"));
    onLineReaded(QStringLiteral("TUN/TAP read bytes,") + QString::number(bytesIn));
    onLineReaded(QStringLiteral("TUN/TAP write bytes,") + QString::number(bytesOut));
    onLineReaded(QStringLiteral("END"));
}

// Parses one report line by line: the header starts a new set of totals, labelled lines add to it,
// and END publishes it.
void Statistic::onLineReaded(QString line)
{
    if (m_sessionId == 0) {
        if (line.startsWith(QLatin1String("OpenVPN STATISTICS")))
            qWarning().noquote() << "Statistics: Statistical data received before starting of new session";
        return;
    }
    if (line.startsWith(QLatin1String("OpenVPN STATISTICS"))) {
        // The previous report is kept because the current speed is the difference between two
        // consecutive reports.
        m_prevData = m_curData;
        m_curData = Data();
        m_curData.sessionId = m_sessionId;
        m_curData.timestamp = static_cast<qint32>(m_clock());
        return;
    }
    // The first prefix that matches takes the line. The value is added to the counter, which the
    // header line has set to zero, so a label repeated within one report sums up.
    for (const Utils::StatisticsLine& label : Utils::statisticsLineTable) {
        if (!line.startsWith(QLatin1String(label.prefix)))
            continue;
        quint64 value = 0;
        if (firstNumber(line, value))
            m_curData.counter(static_cast<int>(label.counter)) += static_cast<qint64>(value);
        return;
    }
    if (!line.startsWith(QLatin1String("END")))
        return;
    Data& newest = m_speedData.newest();
    for (int i = 0; i < Data::kCounters; ++i)
        newest.counter(i) = m_curData.counter(i);
    // Counts reports, not seconds. With an interval of 3, every third END emits, and the speed is
    // the growth since the report just before it, not since the last emission.
    if (m_pollingInterval != 0 && ++m_pollingTicks >= m_pollingInterval) {
        m_pollingTicks = 0;
        qint64 down = m_curData.TunTapReadBytes;
        qint64 up = m_curData.TunTapWriteBytes;
        // In a session's first report the previous set carries another session id, so the totals
        // themselves are the growth.
        if (m_prevData.sessionId == m_curData.sessionId) {
            down -= m_prevData.TunTapReadBytes;
            up -= m_prevData.TunTapWriteBytes;
        }
        emit currentSpeed(static_cast<uint>(down), static_cast<uint>(up));
    }
    storeDayRecord();
}

void Statistic::addMinuteRecord(const Data& record)
{
    Data& newest = m_dayData.newest();
    if (newest.timestamp == record.timestamp) {
        // The minute has its record already: that of a session that ended in it, whose counts
        // of this minute this session's records carry from now on.
        if (m_sessionId == 0)
            return;
        if (newest.sessionId != m_sessionId) {
            // Example: session A had 1000 bytes at 1200, ended at 1230 with 1500 and left a record
            // for 1260. Session B then counts at 1260, and the offset becomes 1500 - 1000 = 500.
            // With 80 bytes of its own, B's record holds 580, the whole minute's traffic; the same
            // offset in B's later records cancels out when they are subtracted. Adding kDayRecords
            // - 1 steps back one slot without a negative index.
            m_dayOffset = minuteCount(m_dayData.at((m_dayData.newestIndex() + kDayRecords - 1) % kDayRecords), newest);
            newest.sessionId = m_sessionId;
        }
        m_dayRecordPending = true;
        return;
    }
    fillUpTo(m_dayData, record.timestamp, 60);
    m_dayData.append(record);
    if (m_sessionId != 0)
        m_dayRecordPending = true;
}

// A session that ends between two whole minutes counted its last seconds in the minute after its
// newest record: that minute gets the session's record now, not the minute before it (which
// would then show nearly two minutes of traffic).
void Statistic::storeSessionEnd()
{
    // The minute of the session's last count, which its end may come after.
    const qint64 last = m_curData.timestamp;
    if (last <= 0)
        return;
    // Rounds up to the whole minute that closes the last count: 1230 becomes 1260, while 1260
    // stays.
    const qint64 minute = last % 60 == 0 ? last : last - last % 60 + 60;
    Data counts = m_curData;
    for (int i = 0; i < Data::kCounters; ++i)
        counts.counter(i) += m_dayOffset.counter(i);
    Data& newest = m_dayData.newest();
    if (newest.timestamp == minute) {
        // The session's own record of this minute, or that of a session that ended earlier in
        // it, whose counts this one's join.
        const bool own = newest.sessionId == m_sessionId;
        // For an earlier session's record only this session's totals are added and the old id is
        // kept, so the minute still subtracts correctly from the one before. If the record has
        // 1500 after 1000 and this session counted 80, it becomes 1580 and the minute shows 580.
        for (int i = 0; i < Data::kCounters; ++i)
            newest.counter(i) = own ? counts.counter(i) : newest.counter(i) + m_curData.counter(i);
        return;
    }
    // A session with no growth since its newest record, or with no traffic at all, gets no extra
    // record.
    bool counted = false;
    for (int i = 0; i < Data::kCounters; ++i)
        counted = counted || counts.counter(i) != (newest.sessionId == m_sessionId ? newest.counter(i) : 0);
    if (!counted)
        return;
    fillUpTo(m_dayData, minute, 60);
    counts.sessionId = m_sessionId;
    counts.timestamp = static_cast<qint32>(minute);
    m_dayData.append(counts);
}

// Completes the minute record that addMinuteRecord left empty, once the report's totals are
// parsed. The pending flag limits this to the first END after a whole minute, so later seconds
// don't leak into that minute.
void Statistic::storeDayRecord()
{
    if (!m_dayRecordPending)
        return;
    m_dayRecordPending = false;
    Data& item = m_dayData.newest();
    if (item.sessionId == m_sessionId) {
        for (int i = 0; i < Data::kCounters; ++i)
            item.counter(i) = m_curData.counter(i) + m_dayOffset.counter(i);
        return;
    }
    qDebug().noquote() << "Statistics: session Ids is not equil. Item session id is" << item.sessionId
                       << ", current session id is" << m_sessionId << ", item.TunTapReadBytes"
                       << item.TunTapReadBytes << ", item.TunTapWriteBytes" << item.TunTapWriteBytes
                       << ", m_curData.TunTapReadBytes" << m_curData.TunTapReadBytes << ", m_curData.TunTapWriteBytes"
                       << m_curData.TunTapWriteBytes;
    // In a record of another session the totals are added to what is there, and its id changes
    // only if it had none.
    for (int i = 0; i < Data::kCounters; ++i)
        item.counter(i) += m_curData.counter(i);
    if (item.sessionId == 0)
        item.sessionId = m_sessionId;
}

void Statistic::startSpeedPolling(int seconds)
{
    // A running poll keeps its interval; to change it, stopSpeedPolling must be called first.
    if (m_pollingInterval != 0) {
        qDebug().noquote() << "Statistics: Speed polling is running already:" << m_pollingInterval << " sec";
        return;
    }
    m_pollingInterval = static_cast<quint8>(seconds);
    m_pollingTicks = 0;
    qDebug().noquote() << "Statistics: Polling:" << seconds << "s";
}

void Statistic::stopSpeedPolling()
{
    if (m_pollingInterval == 0)
        return;
    qDebug().noquote() << "Statistics: Stop speed polling";
    m_pollingInterval = 0;
}

QVariantMap Statistic::latest10MinSpeed() const
{
    QVariantList input;
    QVariantList output;
    // The seconds since the newest record, which no tunnel counted, end the history.
    const int idle = std::min(idlePeriods(m_speedData, 1), kSpeedRecords - 1);
    const int oldest = m_speedData.oldestIndex();
    for (int step = idle; step < kSpeedRecords - 1; ++step) {
        const Data& older = m_speedData.at((oldest + step) % kSpeedRecords);
        const Data& newer = m_speedData.at((oldest + step + 1) % kSpeedRecords);
        if (older.sessionId == newer.sessionId) {
            input << newer.TunTapReadBytes - older.TunTapReadBytes;
            output << newer.TunTapWriteBytes - older.TunTapWriteBytes;
        } else {
            input << newer.TunTapReadBytes;
            output << newer.TunTapWriteBytes;
        }
    }
    for (int i = 0; i < idle; ++i) {
        input << qint64(0);
        output << qint64(0);
    }
    return { { QStringLiteral("input"), input }, { QStringLiteral("output"), output } };
}

QVariantMap Statistic::trafficOf(int minutes) const
{
    QVariantList input;
    QVariantList output;
    qint64 totalIn = 0;
    qint64 totalOut = 0;
    // The last `minutes` records, oldest first, then the whole minutes since the newest one,
    // which no tunnel counted.
    const int idle = std::min(idlePeriods(m_dayData, 60), minutes - 1);
    // The second addition and remainder keep the index positive while fewer than `minutes` records
    // have been appended: with counter 10 and 60 minutes, -50 becomes 1390. With counter 2000 it
    // is 500, and the newest record is at 559.
    const int first = static_cast<int>((m_dayData.counter - minutes) % kDayRecords + kDayRecords) % kDayRecords;
    // Yields minutes - 1 values, 59 for the hour and 1439 for the day, since a value needs two
    // records.
    for (int step = idle; step < minutes - 1; ++step) {
        const int olderIndex = (first + step) % kDayRecords;
        const Data& older = m_dayData.at(olderIndex);
        const Data& newer = m_dayData.at((first + step + 1) % kDayRecords);
        qint64 read = newer.TunTapReadBytes;
        qint64 write = newer.TunTapWriteBytes;
        if (older.sessionId == newer.sessionId) {
            read = newer.TunTapReadBytes - older.TunTapReadBytes;
            write = newer.TunTapWriteBytes - older.TunTapWriteBytes;
            // If either direction went backwards within a session, both are set to zero for that
            // minute, which keeps negative values out of the lists and the totals.
            if (write < 0) {
                qWarning().noquote() << "Statistics: TunTapWriteBytes value less than 'in' value."
                                     << "m_dayData[i+1].TunTapWriteBytes =" << newer.TunTapWriteBytes
                                     << "m_dayData[i].TunTapWriteBytes =" << older.TunTapWriteBytes
                                     << "sessionId =" << newer.sessionId << "i =" << step;
                read = write = 0;
            } else if (read < 0) {
                qWarning().noquote() << "Statistics: TunTapReadBytes value less than 'in' value."
                                     << "m_dayData[i+1].TunTapReadBytes =" << newer.TunTapReadBytes
                                     << "m_dayData[i].TunTapReadBytes =" << older.TunTapReadBytes
                                     << "sessionId =" << newer.sessionId << "i =" << step;
                read = write = 0;
            }
        }
        input << read;
        output << write;
        totalIn += read;
        totalOut += write;
    }
    for (int i = 0; i < idle; ++i) {
        input << qint64(0);
        output << qint64(0);
    }
    const QVariantMap history { { QStringLiteral("input"), input }, { QStringLiteral("output"), output } };
    return { { QStringLiteral("input"), totalIn },
             { QStringLiteral("output"), totalOut },
             { QStringLiteral("history"), history } };
}

QVariantMap Statistic::oneHourTraffic() const
{
    return trafficOf(60);
}

QVariantMap Statistic::oneDayTraffic() const
{
    return trafficOf(kDayRecords);
}

QString Statistic::toMB(qlonglong value) const
{
    const QString unit = tr("MB");
    if (value <= 0)
        return QStringLiteral("0 ") + unit;
    // A megabyte here is 1024 * 1024 bytes. The test after rounding catches small amounts: 50000
    // bytes format as "0.0" and are shown as a plain 0, while 1572864 give "1.5".
    const QString number = QStringLiteral("%1").arg(double(value) / 1048576.0, 3, 'f', 1, QLatin1Char('0'));
    if (number == QLatin1String("0.0"))
        return QStringLiteral("0 ") + unit;
    return number + unit;
}

QString Statistic::toMbitPerSec(qlonglong value) const
{
    const QString unit = tr("Mbit/s");
    if (value <= 0)
        return QStringLiteral("0 ") + unit;
    // Converts bytes to decimal megabits: 125000 bytes are 1000000 bits, so 1250000 gives "10.0".
    const QString number = QStringLiteral("%1").arg(double(value) / 125000.0, 3, 'f', 1, QLatin1Char('0'));
    if (number == QLatin1String("0.0"))
        return QStringLiteral("0 ") + unit;
    return number + unit;
}

} // namespace Vaxo
} // namespace Vaxon
