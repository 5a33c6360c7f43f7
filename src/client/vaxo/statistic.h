#pragma once

#include "vaxo/vpnmanagerbase.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>

class QDataStream;

namespace Vaxon {
namespace Vaxo {

// The tunnel's traffic: one record a second while a tunnel counts, the last 600 seconds and the
// last 1440 minutes in two rings that outlive the program in the files "statistics.speed" and
// "statistics.day" of the application-data folder, the current speed and the histories the
// pages show. GUI thread.
class Statistic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap oneHourTraffic READ oneHourTraffic)
    Q_PROPERTY(QVariantMap oneDayTraffic READ oneDayTraffic)
    Q_PROPERTY(QVariantMap latest10MinSpeed READ latest10MinSpeed)

public:
    struct Data {
        qint32 sessionId = 0;
        qint64 TunTapReadBytes = 0;
        qint64 TunTapWriteBytes = 0;
        qint64 TcpUdpReadBytes = 0;
        qint64 TcpUdpWriteBytes = 0;
        qint64 AuthReadBytes = 0;
        qint64 PreCompressBytes = 0;
        qint64 PostCompressBytes = 0;
        qint64 PreDecompressBytes = 0;
        qint64 PostDecompressBytes = 0;
        qint32 timestamp = 0;

        static constexpr int kCounters = 9;
        qint64& counter(int index);
        qint64 counter(int index) const;
    };

    static constexpr int kSpeedRecords = 600;
    static constexpr int kDayRecords = 1440;
    // The bytes of one record in the files.
    static constexpr int kRecordBytes = 80;

    // UTC seconds since the epoch.
    using Clock = std::function<qint64()>;

    // Reads the files from `folder` (the application-data folder unless a test names another)
    // and writes them there when it goes; `clock` other than the system's is for tests.
    explicit Statistic(QObject* parent = nullptr, const QString& folder = QString(), Clock clock = Clock());
    ~Statistic() override;

    Q_INVOKABLE QString toMB(qlonglong value) const;
    Q_INVOKABLE QString toMbitPerSec(qlonglong value) const;

    QVariantMap oneHourTraffic() const;
    QVariantMap oneDayTraffic() const;
    QVariantMap latest10MinSpeed() const;

    void startSpeedPolling(int seconds);
    void stopSpeedPolling();

    QString speedFilePath() const;
    QString dayFilePath() const;

signals:
    void currentSpeed(uint downSpeed, uint upSpeed);

public slots:
    void onVaxoManager(Vaxon::Vaxo::VpnManagerBase* vaxoManager);
    void onVaxoManagerState(Vaxon::Vaxo::VpnManagerBase::State state);
    void onLineReaded(QString line);

protected slots:
    void onBytesCount(qlonglong bytesIn, qlonglong bytesOut);

private:
    template <int N>
    struct Ring {
        std::array<Data, N> items {};
        qint64 counter = 0;

        void append(const Data& record);
        int newestIndex() const;
        int oldestIndex() const;
        Data& newest() { return items[static_cast<std::size_t>(newestIndex())]; }
        const Data& at(int index) const { return items[static_cast<std::size_t>(index)]; }
    };

    template <int N>
    void readRing(Ring<N>& ring, const QString& path);
    template <int N>
    void writeRing(const Ring<N>& ring, const QString& path) const;
    template <int N>
    void fillGap(Ring<N>& ring, int period, const char* unitWord, const char* ringWord);
    template <int N>
    void fillUpTo(Ring<N>& ring, qint64 timestamp, int period);
    template <int N>
    int idlePeriods(const Ring<N>& ring, int period) const;
    QVariantMap trafficOf(int minutes) const;
    void addMinuteRecord(const Data& record);
    void storeSessionEnd();
    void storeDayRecord();

    QString m_folder;
    Clock m_clock;
    Ring<kSpeedRecords> m_speedData;
    Ring<kDayRecords> m_dayData;
    Data m_prevData;
    Data m_curData;
    // Counts of the minute the current session's first minute record took over from a session
    // that ended in that minute; every day record of the session carries them.
    Data m_dayOffset;
    qint32 m_sessionId = 0;
    // The manager whose byte counting started the current session; compared only, never used.
    const QObject* m_sessionManager = nullptr;
    bool m_dayRecordPending = false;
    quint8 m_pollingInterval = 0;
    quint8 m_pollingTicks = 0;
};

} // namespace Vaxo
} // namespace Vaxon
