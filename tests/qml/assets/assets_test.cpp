// What the resources of vaxo-qml hold: the flags cut to squares, our pictures, the fonts with
// every glyph the pages name, and the translation catalogues that main loads.
#include "vaxoqml.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

#include <QtQml/private/qqmlmetatype_p.h>

class AssetsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so the call is done by the time a test
    // opens a path under ":/".
    void initTestCase() { Vaxon::initQmlResources(); }

    // The engine takes each page from the code compiled into the program, not from its source.
    void everyQmlFileIsCompiledAheadOfTime()
    {
        const QStringList files = QDir(QStringLiteral(":/qml")).entryList({QStringLiteral("*.qml"), QStringLiteral("*.js")});
        // An empty listing would let the loop below pass without checking a file, so one known
        // page must be there first.
        QVERIFY(files.contains(QStringLiteral("UI.qml")));
        for (const QString &file : files) {
            QQmlMetaType::CachedUnitLookupError error = QQmlMetaType::CachedUnitLookupError::NoError;
            const auto *unit = QQmlMetaType::findCachedCompilationUnit(QUrl(QStringLiteral("qrc:/qml/") + file), &error);
            QVERIFY2(unit, qPrintable(file));
            QCOMPARE(int(error), int(QQmlMetaType::CachedUnitLookupError::NoError));
        }
    }

    void everyCountryFlagIsASquare()
    {
        const QStringList flags = QDir(QStringLiteral(":/resources/flags")).entryList(QDir::Files);
        // Every two-letter code of the flag package; the service's countries are among them.
        QVERIFY2(flags.size() >= 240, qPrintable(QString::number(flags.size())));
        for (const char *code : {"se", "no", "de", "us", "gb", "ch", "nl"})
            QVERIFY2(flags.contains(QStringLiteral("%1.png").arg(QLatin1String(code))), code);
        for (const QString &flag : flags) {
            // Exactly two lower-case letters are allowed, so a regional name such as "gb-eng.png"
            // fails here.
            QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]{2}\\.png$")).match(flag).hasMatch(), qPrintable(flag));
            const QImage image(QStringLiteral(":/resources/flags/") + flag);
            QVERIFY2(!image.isNull(), qPrintable(flag));
            QCOMPARE(image.size(), QSize(120, 120));
            // Cut from the flag itself, not from the package's transparent margin.
            QVERIFY2(qAlpha(image.pixel(60, 2)) > 200 && qAlpha(image.pixel(2, 60)) > 200, qPrintable(flag));
        }
    }

    // Qt Test runs picturesLoad once for each row added here. The size is the side of the square
    // in pixels.
    void picturesLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("logo") << "logo" << 240;
        for (const char *icon : {"settings", "connection", "general", "account"})
            QTest::newRow(icon) << QString::fromLatin1(icon) << 50;
    }

    void picturesLoad()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        const QImage image(QStringLiteral(":/resources/img/%1.png").arg(name));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(size, size));
        // This looks at the image format only. A picture with an alpha channel passes even if all
        // its pixels are opaque.
        QVERIFY2(image.hasAlphaChannel(), "the pictures stand on the pages' own backgrounds");
    }

    void fontsLoad_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::newRow("regular") << "Roboto-Regular.ttf" << "Roboto";
        QTest::newRow("medium") << "Roboto-Medium.ttf" << "Roboto";
        QTest::newRow("icons") << "Awesome-Solid.otf" << "FontAwesome";
    }

    void fontsLoad()
    {
        QFETCH(QString, file);
        QFETCH(QString, family);
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/resources/fonts/") + file);
        // addApplicationFont returns -1 for a font it cannot load. Stopping here keeps first()
        // below from being called on an empty family list.
        QVERIFY(id >= 0);
        QVERIFY2(QFontDatabase::applicationFontFamilies(id).first().startsWith(family),
                 qPrintable(QFontDatabase::applicationFontFamilies(id).join(QLatin1Char(','))));
    }

    // Glyph.js names each icon the pages draw; the bundled icon font must have all of them.
    void everyNamedGlyphIsInTheIconFont()
    {
        QFile script(QStringLiteral(":/qml/Glyph.js"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QFile fontFile(QStringLiteral(":/resources/fonts/Awesome-Solid.otf"));
        QVERIFY(fontFile.open(QIODevice::ReadOnly));
        // The raw font is built from the file's own bytes, so a glyph missing from it cannot be
        // supplied by a fallback font.
        const QRawFont font(fontFile.readAll(), 40);
        QVERIFY(font.isValid());

        const QRegularExpression entry(QStringLiteral("var (\\w+) = \"\\\\u([0-9a-fA-F]{4})\""));
        int count = 0;
        for (auto it = entry.globalMatch(QString::fromUtf8(script.readAll())); it.hasNext(); ++count) {
            const QRegularExpressionMatch match = it.next();
            const QChar glyph(match.captured(2).toUShort(nullptr, 16));
            QVERIFY2(font.supportsCharacter(glyph), qPrintable(match.captured(1)));
        }
        // An entry written in another shape is not matched and would go unchecked, but it also
        // lowers the count and fails here. Adding or removing an icon means changing this number.
        QCOMPARE(count, 9);
    }

    void translationsLoad_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // The English catalogue holds the source texts themselves.
        QTest::newRow("en") << "en" << "Cancel";
        QTest::newRow("de") << "de" << "Abbrechen";
        QTest::newRow("sv") << "sv" << "Avbryt";
        QTest::newRow("no") << "no" << "Avbryt";
    }

    void translationsLoad()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("project_") + language, QStringLiteral(":/translations")));
        const QString translated = translator.translate("ExitPopup", "Cancel");
        // translate() gives an empty string when the catalogue has no entry, and the source text
        // then stands in. The "en" row passes either way, while a missing "de" entry gives
        // "Cancel" instead of "Abbrechen" and fails.
        QCOMPARE(translated.isEmpty() ? QStringLiteral("Cancel") : translated, expected);
    }
};

// QFontDatabase and QRawFont need a GUI application object, which this macro creates before it
// runs the tests.
QTEST_MAIN(AssetsTest)
#include "assets_test.moc"
