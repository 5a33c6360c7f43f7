// Shows the settings page on the real settings object (its file in $HOME, its launch-at-logon
// entry in $HOME/.config/autostart) with the fake controller, and clicks what standard input
// names, one command per line:
//
//   click <objectName>     a left click in the middle of that item; answers
//                          "clicked <objectName> checked <true|false>" once the click is handled
//   calls                  the fake controller's calls since the last "calls", one per line as
//                          "call <name> <arguments as JSON>", then "end"
//   quit                   ends (the settings object saves as it goes away)
//
// Errors end the program with a message on standard error and exit code 1.
#include "support/qmltestsetup.h"
#include "vaxo/settings.h"
#include "vaxoqml.h"

#include <QApplication>
#include <QDir>
#include <QJSValue>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void answer(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QObject* createFake(QQmlEngine& engine, const QString& file)
{
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(VAXO_QML_FAKES_DIR "/") + file));
    QObject* fake = component.create();
    if (!fake)
        fail(component.errorString());
    fake->setParent(&engine);
    return fake;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Vaxon::initQmlResources();
    Vaxon::Testing::registerModuleTypes();

    // The desktop here has a tray, so "Minimize to system tray" can be stored.
    Vaxon::Vaxo::Settings settings([] { return true; });
    QQuickView view;
    QQmlEngine& engine = *view.engine();
    QObject* qmlApp = createFake(engine, QStringLiteral("FakeQmlApp.qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("qmlApp"), qmlApp);
    engine.rootContext()->setContextProperty(QStringLiteral("application"),
                                             createFake(engine, QStringLiteral("FakeScriptApp.qml")));
    engine.rootContext()->setContextProperty(QStringLiteral("clientSettings"), &settings);

    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(500, 590);
    view.setSource(QUrl(QStringLiteral("qrc:/qml/SettingsPage.qml")));
    if (view.status() != QQuickView::Ready)
        fail(QStringLiteral("the settings page did not load"));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        fail(QStringLiteral("the window was not shown"));
    // The side bar opens by growing to the page's height.
    QQuickItem* panel = findItem(view.rootObject(), QStringLiteral("panelSettings"));
    if (!panel || !QTest::qWaitFor([&] { return panel->height() == view.rootObject()->height(); }, 5000))
        fail(QStringLiteral("the side bar did not open"));

    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("quit"))
            break;
        if (command == QLatin1String("calls")) {
            QJSValue calls = engine.toScriptValue(qmlApp->property("calls"));
            const int count = calls.property(QStringLiteral("length")).toInt();
            for (int i = 0; i < count; ++i) {
                const QJSValue call = calls.property(quint32(i));
                const QByteArray args = QJsonDocument::fromVariant(call.property(QStringLiteral("args")).toVariant())
                                            .toJson(QJsonDocument::Compact);
                answer(QStringLiteral("call ") + call.property(QStringLiteral("name")).toString() + QLatin1Char(' ')
                       + QString::fromUtf8(args));
            }
            QMetaObject::invokeMethod(qmlApp, "clearCalls");
            answer(QStringLiteral("end"));
            continue;
        }
        if (!command.startsWith(QLatin1String("click ")))
            fail(QStringLiteral("unknown command: ") + command);
        const QString name = command.mid(6);
        // The lists make their rows when the scene is next laid out.
        QQuickItem* item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = findItem(view.rootObject(), name)) && item->isVisible(); }, 5000))
            fail(QStringLiteral("no visible item ") + name);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        const QVariant checked = item->property("checked");
        answer(QStringLiteral("clicked %1 checked %2")
                   .arg(name, checked.isValid() ? (checked.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                : QStringLiteral("-")));
    }
    return 0;
}
