// The unit tests run in a scratch home of their own: the client reads its deployment values
// from the settings file there, which holds none, so the built-in values apply.
#include <QCoreApplication>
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
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
