// The desktop program's classes under test: a widget application on the offscreen platform with
// Qt Quick's software renderer, in a scratch home whose settings file holds no deployment values.
#include "vaxoqml.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    const QByteArray top = scratch.path().toLocal8Bit();
    QDir(scratch.path()).mkpath(QStringLiteral("home"));
    setenv("HOME", (top + "/home").constData(), 1);
    setenv("XDG_CONFIG_HOME", (top + "/home/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (top + "/home/.local/share").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    // No credential store and no display: nothing may start a bus of its own for the tests.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    QApplication app(argc, argv);
    Vaxon::initQmlResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
