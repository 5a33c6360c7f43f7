import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

Item {
    id: root
    width: 500
    height: 650

    VaxoLabel {
        id: label
        text: "Label"
    }

    TestCase {
        name: "Style"
        when: windowShown

        function test_uiValues_data() {
            return [
                { tag: "windowMinimumHeight", value: 650 }, { tag: "windowMinimumWidth", value: 500 },
                { tag: "backgroundColor", value: "white" }, { tag: "footerColor", value: "#f6f6f6" },
                { tag: "headerColor", value: "#0c3d6e" }, { tag: "widgetDisabledColor", value: "#6492b7" },
                { tag: "errorColor", value: "#d0413f" }, { tag: "borderColor", value: "#cdcdcd" },
                { tag: "borderSelectedColor", value: "#9fd4ff" }, { tag: "linkColor", value: "#459ce7" },
                { tag: "defaultFontColor", value: "#303030" }, { tag: "featuredBorderColor", value: "#1c619e" },
                { tag: "sidebarBackgroundColor", value: "#2E4F70" }, { tag: "sidebarContrastColor", value: "#213A52" },
                { tag: "sidebarSelectedColor", value: "#1569BD" }, { tag: "headerHeight", value: 60 },
                { tag: "pageOffset", value: 25 }, { tag: "widgetHeight", value: 40 },
                { tag: "widgetRadius", value: 6 }, { tag: "editFieldRadius", value: 4 },
                { tag: "fontSize", value: 13 }, { tag: "footerFontSize", value: 12 },
                { tag: "footerFontColor", value: "grey" }, { tag: "overlayColor", value: "#aa000000" },
                { tag: "popupWidth", value: 470 }
            ]
        }

        function test_uiValues(data) {
            compare(UI[data.tag], data.value)
        }

        function test_uiFollowsThePlatform() {
            compare(UI.unix, true)
            compare(UI.boldFont, UI.unix)
            // One UI object for every file: the module's singleton and the folder's are the same.
            compare(qmlApp.callsOf("runningOnUnix").length, 1)
        }

        function test_fontsComeFromTheResources_data() {
            return [
                { tag: "robotoRegular", family: "Roboto" },
                { tag: "robotoMedium", family: "Roboto" },
                { tag: "awesomeSolid", family: "FontAwesome" }
            ]
        }

        function test_fontsComeFromTheResources(data) {
            var loader = FontFactory[data.tag]
            tryCompare(loader, "status", FontLoader.Ready)
            verify(loader.name.indexOf(data.family) === 0, loader.name)
        }

        function test_uiFamiliesAreTheLoadedFonts() {
            compare(UI.fontFamily, FontFactory.robotoRegular.name)
            compare(UI.boldFontFamily, FontFactory.robotoMedium.name)
        }

        function test_labelTakesTheStyle() {
            compare(label.color, UI.defaultFontColor)
            compare(label.font.family, UI.fontFamily)
            compare(label.font.pixelSize, UI.fontSize)
        }
    }
}
