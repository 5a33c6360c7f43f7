#pragma once

// The desktop program's classes under test run offscreen with Qt Quick's software renderer, in
// a scratch home whose settings file holds no deployment values; with no credential store and
// no display, nothing may start a bus of its own for the tests.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

inline void useScratchDesktop(const QTemporaryDir& scratch)
{
    const QByteArray top = scratch.path().toLocal8Bit();
    QDir(scratch.path()).mkpath(QStringLiteral("home"));
    setenv("HOME", (top + "/home").constData(), 1);
    setenv("XDG_CONFIG_HOME", (top + "/home/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (top + "/home/.local/share").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
}
