/*
 * Turns the measured display scaling into the two environment variables Qt reads at start-up. The
 * percentage is matched to a table step, the step is lowered while the window would be too tall,
 * and the result is written unless the variable already has a value. The log lines are collected
 * along the way and printed at the end.
 */
#include "app/scalefactor.h"

#include "platform/display_metrics.h"

#include <QCoreApplication>
#include <QDebug>

namespace Vaxon {

const int kScaleTable[16] = { 100, 120, 125, 140, 150, 160, 175, 180, 200, 225, 250, 300, 350, 400, 450, 500 };

namespace {

constexpr int kScaleSteps = 16;
constexpr int kMaxRounds = 5;

} // namespace

int scaleTableIndex(double percent)
{
    for (int i = 0; i < kScaleSteps; ++i) {
        const int next = i + 1 < kScaleSteps ? kScaleTable[i + 1] : kScaleTable[kScaleSteps - 1] / 2;
        // Halfway to the next step, in whole numbers. For 130 the midpoints 110 and 122 are too
        // low, and 125 + 15 / 2 = 132 is the first above it, so 125 % is chosen.
        const int midpoint = kScaleTable[i] + (next - kScaleTable[i]) / 2;
        if (midpoint > percent)
            return i;
    }
    return 0;
}

ScaleChoice chooseScaleFactor(double percent, int physicalHeight)
{
    ScaleChoice choice;
    int index = scaleTableIndex(percent);
    for (int round = 0; round < kMaxRounds && index >= 0; ++round) {
        const int step = kScaleTable[index];
        if (step < 200)
            choice.scale = step / 100.0;
        choice.passThrough = step >= 200;
        choice.log << QStringLiteral("qtScaleFactor=%1").arg(choice.scale);
        // The lowest step is taken without a size check, so the index never falls below 0 and an
        // unknown height of 0 does no harm.
        if (step == 100)
            break;
        // At 150 % on a 1080 pixel screen the limit is 864: 975 and then 910 (140 %) are too tall,
        // 812.5 (125 %) fits.
        if (choice.scale * kPreferredWindowHeight > 0.8 * physicalHeight) {
            choice.log << QStringLiteral("Window is too big, recalculating..");
            --index;
            continue;
        }
        choice.log << QStringLiteral("Scale %1 is good now").arg(choice.scale);
        break;
    }
    return choice;
}

void computeScaleFactor()
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    for (const QString& line : setScaleEnvironment(platform::primaryDisplayMetrics()))
        qDebug().noquote() << line;
}

QStringList setScaleEnvironment(const std::optional<platform::DisplayMetrics>& metrics)
{
    QStringList log;
    bool passThrough = false;
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        double percent = 100.0;
        int physicalHeight = 0;
        if (metrics) {
            log << QStringLiteral("cxPhysical=%1").arg(metrics->physicalWidth)
                << QStringLiteral("cyPhysical=%1").arg(metrics->physicalHeight);
            percent = metrics->scalePercent;
            physicalHeight = metrics->physicalHeight;
        }
        const ScaleChoice choice = chooseScaleFactor(percent, physicalHeight);
        log << choice.log;
        passThrough = choice.passThrough;
        qputenv("QT_SCALE_FACTOR", QByteArray::number(choice.scale, 'g', 6));
    }
    // A factor set by the user leaves passThrough false, so the policy becomes Floor.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR_ROUNDING_POLICY"))
        qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", passThrough ? "PassThrough" : "Floor");
    log << QStringLiteral("QT_SCALE_FACTOR=") + qEnvironmentVariable("QT_SCALE_FACTOR")
        << QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY=") + qEnvironmentVariable("QT_SCALE_FACTOR_ROUNDING_POLICY");
    return log;
}

} // namespace Vaxon
