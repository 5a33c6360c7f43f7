import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "qrc:/qml/Glyph.js" as Glyph
import "../support/Screenshots.js" as Screenshots

Item {
    id: root
    width: 500
    height: 650

    Component { id: warningPopup; WarningPopup { } }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "WarningPopup"
        when: windowShown

        function openPopup(properties) {
            var popup = createTemporaryObject(warningPopup, root, properties)
            popup.open()
            tryCompare(popup, "opened", true)
            return popup
        }

        function part(popup, name) {
            var item = findChild(popup.contentItem, name)
            verify(item, name)
            return item
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, root, { target: target, signalName: signalName })
        }

        function test_frame() {
            var popup = openPopup({ title: "VPN Info" })
            compare(popup.modal, true)
            compare(popup.focus, true)
            compare(popup.closePolicy, Popup.CloseOnEscape | Popup.CloseOnPressOutside)
            compare(popup.width, UI.popupWidth)
            verify(Qt.colorEqual(popup.background.color, "transparent"))
            compare(popup.contentItem.radius, UI.widgetRadius)
            verify(Qt.colorEqual(popup.contentItem.color, "white"))
            compare(popup.x, Math.round((root.width - popup.width) / 2))
            compare(popup.y, Math.round((root.height - popup.height) / 2))
            verify(popup.height > 200)
        }

        function test_startsHidden() {
            var popup = createTemporaryObject(warningPopup, root)
            compare(popup.visible, false)
        }

        function test_icon_data() {
            return [
                { tag: "critical", critical: true, glyph: Glyph.times, colour: "#ec7474" },
                { tag: "warning", critical: false, glyph: Glyph.info, colour: "#f5c980" }
            ]
        }

        function test_icon(data) {
            var popup = openPopup({ critical: data.critical })
            var icon = part(popup, "warningIcon")
            var glyph = part(popup, "popupGlyph")
            compare(glyph.text, data.glyph)
            compare(glyph.font.family, FontFactory.awesomeSolid.name)
            compare(glyph.font.pixelSize, 40)
            verify(Qt.colorEqual(glyph.color, data.colour))
            compare(icon.width, 44)
            compare(icon.radius, 22)
            compare(icon.border.width, 3)
            verify(Qt.colorEqual(icon.border.color, data.colour))
        }

        function test_texts() {
            var popup = openPopup({ title: "Connection failed", description: "The connection to VAXO failed." })
            var title = part(popup, "warningTitle")
            var description = part(popup, "warningDescription")
            compare(title.text, "Connection failed")
            compare(title.font.pixelSize, 30)
            verify(Qt.colorEqual(title.color, "#565656"))
            compare(title.font.family, UI.boldFontFamily)
            compare(title.font.bold, UI.boldFont)
            compare(description.text, "The connection to VAXO failed.")
            compare(description.font.pixelSize, 16)
            verify(Qt.colorEqual(description.color, "#7b7b7b"))
            compare(description.horizontalAlignment, Text.AlignHCenter)
        }

        function test_buttons_data() {
            return [
                { tag: "one button", second: "", count: 1 },
                { tag: "two buttons", second: "Read FAQ", count: 2 }
            ]
        }

        function test_buttons(data) {
            var popup = openPopup({ button1Text: "OK", button2Text: data.second, button2Width: 200 })
            var first = part(popup, "btnWarningButton1")
            var second = part(popup, "btnWarningButton2")
            compare(first.visible, true)
            compare(first.text, "OK")
            compare(second.visible, data.count === 2)
            compare(second.width, 200)
        }

        function test_firstButtonClosesAndAnswers() {
            var popup = openPopup({ button1Text: "OK", button2Text: "Retry" })
            var closeSpy = spyOn(popup, "closeButtonClicked")
            var secondSpy = spyOn(popup, "secondaryButtonClicked")
            mouseClick(part(popup, "btnWarningButton1"))
            compare(closeSpy.count, 1)
            compare(secondSpy.count, 0)
            tryCompare(popup, "visible", false)
        }

        function test_secondButtonAnswersAndStays() {
            var popup = openPopup({ button1Text: "OK", button2Text: "Retry" })
            var closeSpy = spyOn(popup, "closeButtonClicked")
            var secondSpy = spyOn(popup, "secondaryButtonClicked")
            mouseClick(part(popup, "btnWarningButton2"))
            compare(secondSpy.count, 1)
            compare(closeSpy.count, 0)
            compare(popup.visible, true)
        }

        function test_linkInTheDescription() {
            var popup = openPopup({ textFormat: Text.RichText, description: "<a href='faq'>Read the FAQ</a>" })
            var spy = spyOn(popup, "linkActivated")
            var description = part(popup, "warningDescription")
            waitForRendering(description)
            mouseClick(description, description.width / 2, description.height / 2)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "faq")
        }

        function test_closes_data() {
            return [ { tag: "Escape", escape: true }, { tag: "press outside", escape: false } ]
        }

        function test_closes(data) {
            var popup = openPopup({ button1Text: "OK" })
            var closeSpy = spyOn(popup, "closeButtonClicked")
            if (data.escape)
                keyClick(Qt.Key_Escape)
            else
                mouseClick(root, 5, 5)
            tryCompare(popup, "visible", false)
            compare(closeSpy.count, 0)
        }

        function test_closePopup() {
            var popup = openPopup({})
            popup.closePopup()
            tryCompare(popup, "visible", false)
        }

        function test_screenshots_data() {
            return [
                { tag: "warning-critical", properties: { critical: true, title: "Connection failed",
                    description: "The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.",
                    button1Text: "OK" } },
                { tag: "warning-shutwall", properties: { critical: true, title: "Shutwall activated!",
                    description: "Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.",
                    button1Text: "Disable shutwall", button1Width: 200 } },
                { tag: "warning-subscription", properties: { critical: false, title: "Your subscription expires soon!",
                    description: "Your subscription expires in 5 days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.",
                    button1Text: "Later", button2Text: "Renew on website" } }
            ]
        }

        function test_screenshots(data) {
            var popup = openPopup(data.properties)
            Screenshots.save(this, root, "popup-" + data.tag)
        }
    }
}
