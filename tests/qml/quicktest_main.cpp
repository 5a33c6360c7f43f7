// The Qt Quick Test runner of the pages' controls and popups (and later the pages): one test
// file per run (-input), offscreen, with the fakes of tests/qml/fakes in the context.
#include "support/qmltestsetup.h"

#include <QApplication>
#include <QUrl>
#include <QtQuickTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    // The charts draw with Qt Charts, which paints through the widgets' graphics scene and
    // needs the widget application the program runs as; the runner takes an existing one.
    QApplication app(argc, argv);
    const QString testDir = QStringLiteral(VAXO_QML_TEST_DIR);
    QString screenshotDir = qEnvironmentVariable("VAXO_SCREENSHOT_DIR");
    if (screenshotDir.isEmpty())
        screenshotDir = QStringLiteral(VAXO_QML_SCREENSHOT_DIR);

    Vaxon::Testing::QmlTestSetup setup(testDir + QStringLiteral("/fakes"), screenshotDir,
                                       {QStringLiteral("qrc:/qml/"), QUrl::fromLocalFile(testDir).toString()});
    int result = quick_test_main_with_setup(argc, argv, "vaxo-qml", VAXO_QML_TEST_DIR, &setup);

    // Qt Test passes warnings by; one from our own QML is a fault in our files all the same.
    if (!setup.ownWarnings().isEmpty()) {
        std::fprintf(stderr, "FAIL!  : QML warnings from our files: %d\n", int(setup.ownWarnings().size()));
        for (const QQmlError &warning : setup.ownWarnings())
            std::fprintf(stderr, "   %s\n", qPrintable(warning.toString()));
        if (result == 0)
            result = 1;
    }
    return result;
}
