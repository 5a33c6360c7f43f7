/*
 * Prepares a Qt Quick Test run in two steps, which the runner invokes on the set-up object. The
 * first registers the module's types and settles the language; the second fills an engine's root
 * context with the fakes and with that language, so the order matters. A catalogue or fake that
 * fails to load does not stop the set-up: it is noted in one list with the matching QML warnings.
 */
#include "qmltestsetup.h"

#include "vaxo/settings.h"
#include "vaxoqml.h"
#include "messagelog.h"
#include "vaxotypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QUrl>
#include <QtQml>

namespace Vaxon {
namespace Testing {

const QVector<FakeContextObject> &fakeContextObjects()
{
    // The order counts: each fake becomes a context property before the next is created, so
    // FakeSettings.qml can already see qmlApp while it is built. A file named twice, such as
    // FakeLocationModel.qml, gives two separate objects.
    static const QVector<FakeContextObject> objects = {
        {QStringLiteral("qmlApp"), QStringLiteral("FakeQmlApp.qml")},
        {QStringLiteral("clientSettings"), QStringLiteral("FakeSettings.qml")},
        {QStringLiteral("application"), QStringLiteral("FakeScriptApp.qml")},
        {QStringLiteral("vaxo"), QStringLiteral("FakeVaxoProcess.qml")},
        {QStringLiteral("shutWall"), QStringLiteral("FakeFireWallController.qml")},
        {QStringLiteral("trayIcon"), QStringLiteral("FakeTrayIcon.qml")},
        {QStringLiteral("statistic"), QStringLiteral("FakeStatistic.qml")},
        {QStringLiteral("dataCenterListModel"), QStringLiteral("FakeLocationModel.qml")},
        {QStringLiteral("serverListModel"), QStringLiteral("FakeLocationModel.qml")},
        {QStringLiteral("addonListModel"), QStringLiteral("FakeAddonModel.qml")},
    };
    return objects;
}

void registerStyleSingletons()
{
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/FontFactory.qml")), "VAXO", 1, 0, "FontFactory");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/UI.qml")), "VAXO", 1, 0, "UI");
}

void registerModuleTypes()
{
    registerStyleSingletons();
    qmlRegisterUncreatableType<Vaxon::Vaxo::Settings>("VAXO", 1, 0, "Settings",
                                                      QStringLiteral("Cannot create Settings in QML"));
    qRegisterMetaType<VaxoTypes::State>("QmlApplication::State");
    qmlRegisterType<VaxoTypes>("VAXO", 1, 0, "VaxoTypes");
}

bool installTranslation(const QString &language, const QString &extraCatalogue)
{
    QLocale::setDefault(QLocale(language));
    bool ok = true;
    QStringList catalogues{QStringLiteral(":/translations/project_%1.qm").arg(language)};
    if (!extraCatalogue.isEmpty())
        catalogues << extraCatalogue;
    for (const QString &file : catalogues) {
        // Owned by the application, because installTranslator does not take ownership and the
        // translator must outlive this function.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(file)) {
            qWarning("Cannot load the translation catalogue %s", qPrintable(file));
            ok = false;
        }
        QCoreApplication::installTranslator(translator);
    }
    return ok;
}

QmlTestSetup::QmlTestSetup(QString fakesDir, QString screenshotDir, QStringList ownUrlPrefixes)
    : m_fakesDir(std::move(fakesDir))
    , m_screenshotDir(std::move(screenshotDir))
    , m_ownUrlPrefixes(std::move(ownUrlPrefixes))
{
}

void QmlTestSetup::applicationAvailable()
{
    Vaxon::initQmlResources();
    registerModuleTypes();
    QDir().mkpath(m_screenshotDir);
    m_language = qEnvironmentVariable("VAXO_QML_TEST_LANGUAGE");
    if (m_language.isEmpty())
        m_language = QStringLiteral("en");
    else if (!installTranslation(m_language, qEnvironmentVariable("VAXO_QML_TEST_CATALOGUE"))) {
        // Appended directly, because this failure has no file address that onWarnings could match
        // with a prefix.
        QQmlError error;
        error.setDescription(QStringLiteral("a translation catalogue of \"%1\" is missing").arg(m_language));
        m_ownWarnings.append(error);
    }
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    // Connected before the fakes are created, so that warnings raised while they load are caught
    // too.
    connect(engine, &QQmlEngine::warnings, this, &QmlTestSetup::onWarnings);
    engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"), m_screenshotDir);
    engine->rootContext()->setContextProperty(QStringLiteral("testLanguage"), m_language);
    engine->rootContext()->setContextProperty(QStringLiteral("messageLog"), new MessageLog(engine));
    // Created before any test file, as the controller publishes its objects before the pages.
    for (const FakeContextObject &entry : fakeContextObjects()) {
        QQmlComponent component(engine, QUrl::fromLocalFile(QDir(m_fakesDir).filePath(entry.fakeFile)));
        QObject *fake = component.create();
        // A fake that is missing or has a syntax error gives null; its name stays unset and the
        // loop goes on with the next.
        if (!fake) {
            m_ownWarnings.append(component.errors());
            continue;
        }
        // create() leaves ownership with the caller and a context property does not take it, so
        // the engine becomes the parent and deletes the fake.
        fake->setParent(engine);
        engine->rootContext()->setContextProperty(entry.contextName, fake);
    }
}

void QmlTestSetup::onWarnings(const QList<QQmlError> &warnings)
{
    for (const QQmlError &warning : warnings) {
        const QString where = warning.url().toString();
        for (const QString &prefix : qAsConst(m_ownUrlPrefixes)) {
            // The description is searched as well, since a warning may name one of our files only
            // in its text. The break keeps a warning that matches two prefixes from being listed
            // twice.
            if (where.startsWith(prefix) || warning.description().contains(prefix)) {
                m_ownWarnings.append(warning);
                break;
            }
        }
    }
}

} // namespace Testing
} // namespace Vaxon
