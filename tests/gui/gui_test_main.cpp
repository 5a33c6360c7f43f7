// The desktop program's classes under test: a widget application on the offscreen platform with
// Qt Quick's software renderer, in a scratch home whose settings file holds no deployment values.
#include "gui_test_env.h"
#include "vaxoqml.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    useScratchDesktop(scratch);
    QApplication app(argc, argv);
    Vaxon::initQmlResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
