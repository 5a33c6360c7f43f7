/*
 * Counts its own paints: each one adds the current time, drops times over a second old and asks
 * for another paint, so counting goes on while the item is drawn.
 */
#include "app/fpstext.h"

#include <QBrush>
#include <QDateTime>
#include <QPainter>

namespace Vaxon {

FpsText::FpsText(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setFlag(QQuickItem::ItemHasContents);
}

void FpsText::recalculate(qint64 nowMs)
{
    m_times.push_back(nowMs);
    while (!m_times.isEmpty() && m_times.front() < nowMs - 1000)
        m_times.pop_front();
    const int currentCount = m_times.size();
    // Averaging with the previous count damps jumps: 60 after 57 gives 117 / 2 = 58, rounded down.
    m_currentFps = (currentCount + m_cacheCount) / 2;
    if (currentCount != m_cacheCount)
        emit fpsChanged(m_currentFps);
    m_cacheCount = currentCount;
}

void FpsText::paint(QPainter* painter)
{
    recalculate(QDateTime::currentMSecsSinceEpoch());
    const QBrush brush(QColor(QStringLiteral("#6994bb")));
    painter->setBrush(brush);
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawRoundedRect(0, 0, int(width()), int(height()), 0, 0);
    update();
}

} // namespace Vaxon
