pragma Singleton
import QtQuick 2.11

// The three fonts every page draws with, loaded from the program's own resources so the look
// does not depend on what the desktop has installed.
QtObject {
    readonly property FontLoader robotoRegular: FontLoader {
        source: "qrc:/resources/fonts/Roboto-Regular.ttf"
    }
    readonly property FontLoader robotoMedium: FontLoader {
        source: "qrc:/resources/fonts/Roboto-Medium.ttf"
    }
    // Glyph icons; Glyph.js names the code points the pages use.
    readonly property FontLoader awesomeSolid: FontLoader {
        source: "qrc:/resources/fonts/Awesome-Solid.otf"
    }
}
