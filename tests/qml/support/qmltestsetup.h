#pragma once

#include <QList>
#include <QObject>
#include <QQmlError>
#include <QString>
#include <QStringList>
#include <QVector>

class QQmlEngine;

namespace Vaxon {
namespace Testing {

// A native object the pages find in their QML context by name, played in tests by a fake
// from tests/qml/fakes. Page tests that need another object add a row to fakeContextObjects()
// and, once the real class exists, a row to the contract test (contract/fake_contract_test.cpp).
struct FakeContextObject {
    QString contextName;
    QString fakeFile;
};
const QVector<FakeContextObject> &fakeContextObjects();

// What the QML controller registers in the module VAXO 1.0 that the pages need: the two style
// singletons, from the same addresses, the settings class (for its enumerations) and the
// connection-state enumeration (a stand-in until the controller's own holder exists, see
// vaxotypes.h).
void registerStyleSingletons();
void registerModuleTypes();

// Installs the translation catalogue of `language` from the resources, and after it (so it
// is asked first) the catalogue at extraCatalogue when that is not empty; the default locale
// follows the language. False when a catalogue cannot be loaded.
bool installTranslation(const QString &language, const QString &extraCatalogue);

// Set-up object of the Qt Quick Test runner: resources, the module, the fakes as context
// properties, the folder screenshots go to (context property screenshotDir), the record of
// the pages' log lines (context property messageLog, see messagelog.h), and a record of
// every QML warning that comes from our own files, which fails the run. With the environment
// variable VAXO_QML_TEST_LANGUAGE (for example "de") the run is in that language, with the
// extra catalogue VAXO_QML_TEST_CATALOGUE when set; context property testLanguage names it
// ("en" otherwise).
class QmlTestSetup : public QObject
{
    Q_OBJECT
public:
    QmlTestSetup(QString fakesDir, QString screenshotDir, QStringList ownUrlPrefixes);

    const QList<QQmlError> &ownWarnings() const { return m_ownWarnings; }

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    void onWarnings(const QList<QQmlError> &warnings);

    QString m_fakesDir;
    QString m_screenshotDir;
    QString m_language;
    QStringList m_ownUrlPrefixes;
    QList<QQmlError> m_ownWarnings;
};

} // namespace Testing
} // namespace Vaxon
