import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

Item {
    id: root
    width: 500
    height: 650

    Component { id: vaxoButton; VaxoButton { } }
    Component { id: busyButton; BusyButton { text: "Sending" } }
    Component { id: connectionButton; ConnectionButton { text: "Connect" } }
    Component { id: footerButton; FooterButton { text: "Show logs" } }

    TestCase {
        name: "Buttons"
        when: windowShown

        function init() {
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function test_vaxoButtonLook() {
            var button = createTemporaryObject(vaxoButton, root, { text: "Sign in" })
            compare(button.width, 140)
            compare(button.height, UI.widgetHeight)
            compare(button.textItem.text, "Sign in")
            verify(Qt.colorEqual(button.textItem.color, "white"))
            compare(button.textItem.font.pixelSize, 14)
            compare(button.textItem.horizontalAlignment, Text.AlignHCenter)
            compare(button.background.radius, UI.widgetRadius)
            verify(Qt.colorEqual(button.background.color, UI.headerColor))
            button.enabled = false
            verify(Qt.colorEqual(button.background.color, UI.widgetDisabledColor))
        }

        function test_implicitWidthFollowsALongText_data() {
            return [
                { tag: "short text", text: "OK", wide: false },
                { tag: "long text", text: "I've renewed my subscription, please check it again", wide: true }
            ]
        }

        function test_implicitWidthFollowsALongText(data) {
            var button = createTemporaryObject(vaxoButton, root, { text: data.text })
            if (data.wide) {
                verify(button.textItem.implicitWidth > button.minimumWidth)
                compare(button.implicitWidth, button.textItem.implicitWidth)
            } else {
                compare(button.implicitWidth, button.width)
            }
            button.width = 300
            if (!data.wide)
                compare(button.implicitWidth, 300)
        }

        // The indicator stands just left of the centred text, as tall as the text.
        function test_busyIndicatorBesideTheText() {
            var button = createTemporaryObject(busyButton, root, { width: 300 })
            var indicator = findChild(button, "busyIndicator")
            compare(button.busy, false)
            compare(indicator.running, false)
            button.busy = true
            compare(indicator.running, true)
            waitForRendering(button)
            var text = button.textItem
            compare(indicator.height, text.contentHeight)
            compare(indicator.width, text.contentHeight)
            compare(indicator.x, (button.width - text.contentWidth) / 2 - text.height)
            fuzzyCompare(indicator.y + indicator.height / 2, button.height / 2, 1)
        }

        function test_connectionButtonLook() {
            var button = createTemporaryObject(connectionButton, root, { x: 10, y: 10 })
            compare(button.width, 215)
            compare(button.height, 40)
            verify(Qt.colorEqual(button.contentItem.color, "#962704"))
            compare(button.contentItem.font.pixelSize, 14)
            verify(Qt.colorEqual(button.background.color, "#ecb400"))
            mouseMove(button, 20, 20)
            tryVerify(function () { return Qt.colorEqual(button.background.color, "#f4c92d") })
            mouseMove(root, root.width - 5, root.height - 5)
            tryVerify(function () { return Qt.colorEqual(button.background.color, "#ecb400") })
        }

        function test_connectionButtonBusy() {
            var button = createTemporaryObject(connectionButton, root)
            var indicator = findChild(button, "busyIndicator")
            verify(Qt.colorEqual(indicator.indicatorColor, UI.headerColor))
            compare(indicator.running, false)
            button.busy = true
            compare(indicator.running, true)
            compare(indicator.x, (button.width - button.contentItem.contentWidth) / 2 - button.contentItem.height)
        }

        function test_footerButtonLook() {
            var button = createTemporaryObject(footerButton, root, { x: 10, y: 10 })
            compare(button.width, 120)
            compare(button.height, 34)
            compare(button.background.radius, 3)
            compare(button.contentItem.font.family, UI.boldFontFamily)
            compare(button.fontBold, true)
            // This platform draws the bold look with the bold flag.
            compare(button.contentItem.font.bold, UI.boldFont)
            compare(button.contentItem.font.weight, Font.Bold)
            verify(Qt.colorEqual(button.contentItem.color, UI.headerColor))
            verify(Qt.colorEqual(button.background.color, "transparent"))
            mouseMove(button, 20, 20)
            tryVerify(function () { return Qt.colorEqual(button.contentItem.color, "white") })
            verify(Qt.colorEqual(button.background.color, UI.headerColor))
        }

        function test_footerButtonBorder_data() {
            return [
                { tag: "plain", featured: "", border: UI.borderColor },
                { tag: "featured", featured: UI.featuredBorderColor, border: UI.featuredBorderColor }
            ]
        }

        function test_footerButtonBorder(data) {
            var button = createTemporaryObject(footerButton, root, { featuredBorderColor: data.featured })
            verify(Qt.colorEqual(button.background.border.color, data.border), button.background.border.color)
        }

        function test_footerButtonNotBold() {
            var button = createTemporaryObject(footerButton, root, { fontBold: false })
            compare(button.contentItem.font.bold, false)
            compare(button.contentItem.font.weight, Font.Normal)
            compare(button.contentItem.font.family, UI.boldFontFamily)
        }
    }
}
