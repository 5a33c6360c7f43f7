#pragma once

#include "platform/display_metrics.h"

#include <QStringList>

#include <optional>

namespace Vaxon {

// The display-scaling steps the program knows, in percent.
extern const int kScaleTable[16];
// The design height of the main window, which must fit the screen.
constexpr int kPreferredWindowHeight = 650;

// The step of the table nearest to the measured scaling; 0 (100 %) when it is beyond them all.
int scaleTableIndex(double percent);

struct ScaleChoice {
    double scale = 1.0;
    // From 200 % on the toolkit scales by itself, fractions included.
    bool passThrough = false;
    QStringList log;
};

// The scale factor the program applies itself for a measured scaling on a screen of the given
// physical height: the nearest step, stepped down while the window would not fit.
ScaleChoice chooseScaleFactor(double percent, int physicalHeight);

// Sets QT_SCALE_FACTOR and QT_SCALE_FACTOR_ROUNDING_POLICY for the screen the program opens on,
// unless the user set them. Runs before the toolkit's application object exists.
void computeScaleFactor();

// The environment part of computeScaleFactor for a screen of the given scaling and physical
// size (none: no X display); returns the lines it logs.
QStringList setScaleEnvironment(const std::optional<platform::DisplayMetrics>& metrics);

} // namespace Vaxon
