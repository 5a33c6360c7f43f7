/*
 * Reads the default X screen's pixel size and, when the server's resource string sets a positive
 * Xft.dpi, a scale percentage, over a connection that lasts for one call.
 */
#include "platform/display_metrics.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Returns 0 when the resources, the entry or a parsable number is missing, which the caller takes
// as no setting.
double resourceDpi(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr)
        return 0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr)
        return 0;
    char* type = nullptr;
    XrmValue value {};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = std::strtod(value.addr, nullptr);
    // The value points into the database's memory, so it has to be parsed before this.
    XrmDestroyDatabase(database);
    return dpi;
}

} // namespace

std::optional<DisplayMetrics> primaryDisplayMetrics()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0')
        return std::nullopt;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    if (!display)
        return std::nullopt;
    const int screen = DefaultScreen(display.get());
    DisplayMetrics metrics;
    metrics.physicalWidth = DisplayWidth(display.get(), screen);
    metrics.physicalHeight = DisplayHeight(display.get(), screen);
    const double dpi = resourceDpi(display.get());
    // 144 dpi gives 144 / 96 * 100 = 150 percent; at 0 scalePercent keeps its initial value.
    if (dpi > 0)
        metrics.scalePercent = dpi / 96.0 * 100.0;
    return metrics;
}

} // namespace platform
