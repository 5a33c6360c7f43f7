#pragma once

#include <optional>

// The screen the desktop program will open on, read before any window exists (Windows: the
// monitor of the console window and its display settings). Built as a library of its own
// (vaxo-platform-display), so that only the desktop program links the X client library.
namespace platform {

struct DisplayMetrics {
    int physicalWidth = 0;  // pixels
    int physicalHeight = 0; // pixels
    // The scaling the user chose for the desktop, in percent (100 is none): the X resource
    // Xft.dpi against the 96 dots per inch of an unscaled screen.
    double scalePercent = 100.0;
};

// nullopt when no X display can be opened (no $DISPLAY, a text console, Wayland without X).
std::optional<DisplayMetrics> primaryDisplayMetrics();

} // namespace platform
