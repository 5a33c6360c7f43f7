#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Vaxon {
namespace Vaxo {

class PingWin2;

// Measures the round-trip time to server addresses with one ICMP echo each, all at once, and
// reports all results together once the last echo has answered. GUI thread.
class NetworkTest : public QObject
{
    Q_OBJECT

public:
    static constexpr uint kUnreachable = 999999;
    static constexpr int kEchoTimeoutMs = 1000;

    explicit NetworkTest(QObject* parent = nullptr);
    ~NetworkTest() override;

    // True when some "address:milliseconds" text carries a time below the unreachable value.
    static bool anyPingValid(const QStringList& results);

signals:
    void countOfHops(QString ip, ushort rrt);
    void lastPingFinished(QStringList data);

public slots:
    void getCountOfHops(QStringList list);
    void getCountOfHops(QString ip);

private slots:
    void onPingFinished(bool success, uint rtt);

private:
    void send(const QString& ip);

    QList<QPair<uint, QString>> m_results;
    QList<QPair<QString, PingWin2*>> m_inFlight;
    QStringList m_resultTexts;
};

} // namespace Vaxo
} // namespace Vaxon
