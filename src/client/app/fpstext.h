#pragma once

#include <QQuickPaintedItem>
#include <QVector>

namespace Vaxon {

// A small item that shows how many frames the scene draws per second: it paints itself every
// frame and counts its own paints within the last second.
class FpsText : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int fps READ fps NOTIFY fpsChanged)
public:
    explicit FpsText(QQuickItem* parent = nullptr);

    Q_INVOKABLE int fps() const { return m_currentFps; }
    void paint(QPainter* painter) override;

    // The counting step of paint, with the clock given; for tests.
    void recalculate(qint64 nowMs);

signals:
    void fpsChanged(int fps);

private:
    int m_currentFps = 0;
    int m_cacheCount = 0;
    QVector<qint64> m_times;
};

} // namespace Vaxon
