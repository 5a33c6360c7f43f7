#pragma once

// Each test program of the tunnel engine runs in its own scratch system root and home, so the
// settings file and the tunnel config folder it writes are its own.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

inline int runTunnelTests(int argc, char** argv)
{
    QTemporaryDir scratch;
    const QByteArray top = scratch.path().toLocal8Bit();
    QDir(scratch.path()).mkpath(QStringLiteral("root"));
    QDir(scratch.path()).mkpath(QStringLiteral("home"));
    setenv("VAXO_SYSTEM_ROOT", (top + "/root").constData(), 1);
    setenv("HOME", (top + "/home").constData(), 1);
    setenv("XDG_CONFIG_HOME", (top + "/home/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (top + "/home/.local/share").constData(), 1);
    // No credential store in unit tests: the settings must not wait for one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
