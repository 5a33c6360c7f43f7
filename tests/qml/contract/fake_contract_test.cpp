// The fakes of tests/qml/fakes against the classes they stand in for (see fakecontract.h).
//
// When a real class lands, add its row to contractRows() and take its context name out of
// awaitingRealClass, for example
//     {QStringLiteral("qmlApp"), &Vaxon::QmlApp::staticMetaObject, {}},
// and link the library that holds it to this test in CMakeLists.txt.
#include "support/fakecontract.h"
#include "support/qmltestsetup.h"

#include "app/addonlistmodel.h"
#include "app/datacenterlistmodel.h"
#include "app/qmlapp.h"
#include "app/scriptapp.h"
#include "app/trayicon.h"
#include "vaxo/firewallcontroller.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

// A native class in the shape of the ones the pages use, for the checker's own test.
class ReferenceController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag NOTIFY flagChanged)
    Q_PROPERTY(qint64 count READ count NOTIFY countChanged)
    Q_PROPERTY(QString level READ level NOTIFY levelUpdated)

public:
    bool flag() const { return false; }
    qint64 count() const { return 0; }
    QString level() const { return QString(); }
    // The checker compares functions by parameter count, so a fake's name(row) matches this and
    // name() does not.
    Q_INVOKABLE QString name(int row) const { return QString::number(row); }

public slots:
    void start() {}

signals:
    void flagChanged(bool flag);
    void countChanged(qint64 count);
    // The name does not follow the "levelChanged" pattern that QML generates for a property, so a
    // fake has to declare this signal itself.
    void levelUpdated(QString level);
    void finished(bool ok, uint code);

private slots:
    // Being private, this slot is in the meta-object but must not count as a match for a fake's
    // function.
    void onTick() {}
};

namespace {

// One pair to compare: the name under which pages see the object, and the meta-object of the class
// behind it. Only the static meta-object is needed, so no real object is ever built.
struct ContractRow {
    QString contextName;
    const QMetaObject *real;
    // Properties of the real class the pages never use and the fake leaves out.
    QStringList notFaked;
};

const QVector<ContractRow> &contractRows()
{
    static const QVector<ContractRow> rows = {
        {QStringLiteral("clientSettings"), &Vaxon::Vaxo::Settings::staticMetaObject, {}},
        {QStringLiteral("application"), &Vaxon::ScriptApp::staticMetaObject, {}},
        // The pages follow the driver through its two signals only; "state" would also clash
        // with the fake's stateChanged(string), which QML reserves for a property of that name.
        {QStringLiteral("vaxo"), &Vaxon::Vaxo::VaxoProcess::staticMetaObject,
         {QStringLiteral("ipV6"), QStringLiteral("state"), QStringLiteral("tcp"), QStringLiteral("wireguard")}},
        {QStringLiteral("shutWall"), &Vaxon::Vaxo::FireWallController::staticMetaObject, {}},
        {QStringLiteral("trayIcon"), &Vaxon::TrayIcon::staticMetaObject, {}},
        {QStringLiteral("dataCenterListModel"), &Vaxon::DataCenterListModel::staticMetaObject, {}},
        {QStringLiteral("serverListModel"), &Vaxon::DataCenterListModel::staticMetaObject, {}},
        {QStringLiteral("addonListModel"), &Vaxon::AddonListModel::staticMetaObject, {}},
        {QStringLiteral("qmlApp"), &Vaxon::QmlApp::staticMetaObject, {}},
    };
    return rows;
}

// Context objects whose real class does not exist yet: their fakes are checked once it does.
const QStringList awaitingRealClass = {QStringLiteral("statistic")};

QString fakesDir()
{
    return QStringLiteral(VAXO_QML_TEST_DIR "/fakes");
}

} // namespace

// Lets the pointer travel through a QVariant, which addColumn and QFETCH need for the "real"
// column.
Q_DECLARE_METATYPE(const QMetaObject *)

class FakeContractTest : public QObject
{
    Q_OBJECT

private:
    // Builds an object from inline QML. The URL serves as the source's name in error messages and
    // as the base for relative paths. On failure the errors are logged and the result is null,
    // which callers must check.
    std::unique_ptr<QObject> create(const QByteArray &qml, const QUrl &url)
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, url);
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        return object;
    }

    std::unique_ptr<QObject> createFake(const QString &file)
    {
        QQmlComponent component(&m_engine, QUrl::fromLocalFile(QDir(fakesDir()).filePath(file)));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        return object;
    }

    // Shared by all the tests and outlives each fake, since the fakes are held by pointers local
    // to a test function.
    QQmlEngine m_engine;

private slots:
    // Each row adds members to a fake that is then compared with ReferenceController. An empty
    // "expected" means no problem may be reported; otherwise it is a part of the one message that
    // must appear.
    void checkerFindsEachKindOfMismatch_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("expected");

        // These members satisfy every property rule, so a row that appends to them shows only its
        // own mismatch. The double holds the real qint64 count, and flagChanged and countChanged
        // come with the QML properties.
        const QByteArray full = "property bool flag; property double count; property string level;"
                                "signal levelUpdated(string level);";
        QTest::newRow("a fake that keeps the contract")
            << full + "signal finished(bool ok, int code); function name(row) {} function start() {}" << QString();
        // The new property also brings a signal extraChanged. The checker skips that one, so a
        // single problem remains.
        QTest::newRow("a property the real class lacks")
            << full + "property bool extra" << QStringLiteral("property extra: not in");
        QTest::newRow("a property of another type") << QByteArray("property string flag; property int count;"
                                                                  "property string level; signal levelUpdated(string l)")
                                                    << QStringLiteral("property flag: the fake's type");
        QTest::newRow("a signal with fewer parameters")
            << full + "signal finished(bool ok)" << QStringLiteral("signal finished(bool): no signal");
        QTest::newRow("a signal with another parameter type")
            << full + "signal finished(bool ok, string code)" << QStringLiteral("signal finished(bool,QString): no signal");
        QTest::newRow("a function the real class lacks")
            << full + "function stop() {}" << QStringLiteral("function stop(): ");
        QTest::newRow("a function with another parameter count")
            << full + "function name() {}" << QStringLiteral("function name(): ");
        QTest::newRow("a private slot is not for pages")
            << full + "function onTick() {}" << QStringLiteral("function onTick(): ");
        QTest::newRow("a real property left out")
            << QByteArray("property bool flag; property string level; signal levelUpdated(string l)")
            << QStringLiteral("property count of ");
        // Only the notify signal is missing here: "property string level" brings levelChanged,
        // whereas the real property announces itself with levelUpdated.
        QTest::newRow("a real notify signal the fake does not offer")
            << QByteArray("property bool flag; property int count; property string level")
            << QStringLiteral("notify signal levelUpdated");
    }

    void checkerFindsEachKindOfMismatch()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, expected);
        const std::unique_ptr<QObject> fake
            = create("import QtQml 2.11\nQtObject {" + members + "}", QUrl(QStringLiteral("file:///inline/Fake.qml")));
        QVERIFY(fake);
        const QStringList problems
            = Vaxon::Testing::checkFakeContract(*fake->metaObject(), ReferenceController::staticMetaObject);
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        } else {
            // Exactly one problem is required, so a rule that also fires on a mismatch belonging
            // to another rule is noticed.
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().contains(expected), qPrintable(problems.first()));
        }
    }

    void fakesKeepTheirContracts_data()
    {
        QTest::addColumn<QString>("fakeFile");
        QTest::addColumn<const QMetaObject *>("real");
        QTest::addColumn<QStringList>("notFaked");
        for (const ContractRow &row : contractRows()) {
            // The name stays empty when no fake is registered for the context name. The row is
            // still added, and fakesKeepTheirContracts then fails on it with a clear message
            // instead of leaving it out.
            QString file;
            for (const auto &entry : Vaxon::Testing::fakeContextObjects()) {
                if (entry.contextName == row.contextName)
                    file = entry.fakeFile;
            }
            QTest::newRow(qPrintable(row.contextName)) << file << row.real << row.notFaked;
        }
    }

    void fakesKeepTheirContracts()
    {
        QFETCH(QString, fakeFile);
        QFETCH(const QMetaObject *, real);
        QFETCH(QStringList, notFaked);
        QVERIFY2(!fakeFile.isEmpty(), "a contract row for a context name without a fake");
        const std::unique_ptr<QObject> fake = createFake(fakeFile);
        QVERIFY(fake);
        // The real side is passed as its static meta-object, while the fake must be a live object,
        // because QML builds its meta-object when the component is created.
        const QStringList problems = Vaxon::Testing::checkFakeContract(*fake->metaObject(), *real, notFaked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A new fake forces a decision: a contract row, or a place on the waiting list.
    void everyFakeHasAContractOrAwaitsItsClass()
    {
        for (const auto &entry : Vaxon::Testing::fakeContextObjects()) {
            bool contracted = false;
            for (const ContractRow &row : contractRows())
                contracted = contracted || row.contextName == entry.contextName;
            // The inequality works as an exclusive or: a fake must have a row or be on the waiting
            // list, but not both. "statistic" gives false != true and passes; adding its row
            // without taking it off the list gives true != true and fails.
            QVERIFY2(contracted != awaitingRealClass.contains(entry.contextName), qPrintable(entry.contextName));
            // A fake that awaits its class has no contract to check, but it must at least load.
            const std::unique_ptr<QObject> fake = createFake(entry.fakeFile);
            QVERIFY2(fake, qPrintable(entry.fakeFile));
        }
    }
};

// This runs on a plain QCoreApplication, so the fakes must be creatable without a GUI application.
QTEST_GUILESS_MAIN(FakeContractTest)
#include "fake_contract_test.moc"
