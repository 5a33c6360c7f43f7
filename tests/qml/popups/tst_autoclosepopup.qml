import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "qrc:/qml/Glyph.js" as Glyph
import "../support/Screenshots.js" as Screenshots

Item {
    id: root
    width: 500
    height: 650

    Component { id: autoClosePopup; AutoClosePopup { title: "Success!"; message: "You have been connected." } }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "AutoClosePopup"
        when: windowShown

        function showPopup(properties) {
            var popup = createTemporaryObject(autoClosePopup, root, properties)
            popup.showPopup()
            tryCompare(popup, "opened", true)
            return popup
        }

        function part(popup, name) {
            var item = findChild(popup.contentItem, name)
            verify(item, name)
            return item
        }

        function test_defaults() {
            var popup = createTemporaryObject(autoClosePopup, root)
            compare(popup.goodStatus, true)
            compare(popup.timeout, 7000)
            compare(popup.buttonText, "Awesome!")
            compare(popup.descriptionLabelVisible, false)
            compare(popup.visible, false)
        }

        function test_icon_data() {
            return [
                { tag: "good", good: true, glyph: Glyph.check, colour: "#9ac81d", background: "#eef8e7" },
                { tag: "bad", good: false, glyph: Glyph.times, colour: "#ec7474", background: "white" }
            ]
        }

        function test_icon(data) {
            var popup = showPopup({ goodStatus: data.good })
            var icon = part(popup, "autoCloseIcon")
            compare(part(popup, "popupGlyph").text, data.glyph)
            verify(Qt.colorEqual(part(popup, "popupGlyph").color, data.colour))
            verify(Qt.colorEqual(icon.color, data.background))
        }

        function test_texts() {
            var popup = showPopup({ description: "This message closes automatically in seven seconds",
                                    descriptionLabelVisible: true })
            var title = part(popup, "autoCloseTitle")
            compare(title.text, "Success!")
            compare(title.font.pixelSize, 30)
            verify(Qt.colorEqual(title.color, "#565656"))
            var message = part(popup, "autoCloseMessage")
            compare(message.text, "You have been connected.")
            verify(Qt.colorEqual(message.color, "#898989"))
            compare(part(popup, "autoCloseDescription").visible, true)
        }

        // However the popup closes, buttonClicked() follows once and the timer is stopped, so
        // nothing answers for this showing later.
        function test_everyCloseAnswersOnce_data() {
            return [
                { tag: "button", how: "button" },
                { tag: "timer", how: "timer" },
                { tag: "Escape", how: "escape" },
                { tag: "press outside", how: "outside" },
                { tag: "closePopup()", how: "call" }
            ]
        }

        function test_everyCloseAnswersOnce(data) {
            var popup = showPopup({ timeout: data.how === "timer" ? 50 : 600000 })
            var spy = createTemporaryObject(signalSpy, root, { target: popup, signalName: "buttonClicked" })
            var timer = findChild(popup, "autoCloseTimer")
            verify(timer)
            verify(timer.running)
            if (data.how === "button")
                mouseClick(part(popup, "btnAutoClose"))
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else if (data.how === "outside")
                mouseClick(root, 5, 5)
            else if (data.how === "call")
                popup.closePopup()
            else
                spy.wait()
            tryCompare(popup, "visible", false)
            compare(spy.count, 1)
            verify(!timer.running)
        }

        function test_openWithoutShowPopupStillCloses() {
            var popup = createTemporaryObject(autoClosePopup, root, { timeout: 50 })
            var spy = createTemporaryObject(signalSpy, root, { target: popup, signalName: "buttonClicked" })
            popup.open()
            spy.wait()
            compare(spy.count, 1)
            tryCompare(popup, "visible", false)
        }

        function test_screenshots_data() {
            return [
                { tag: "autoclose-connected", properties: {} },
                { tag: "autoclose-support-failed", properties: { goodStatus: false, title: "Message wasn't sent",
                    message: "Check your Internet connection and try again.",
                    description: "This message closes automatically in seven seconds", descriptionLabelVisible: true } }
            ]
        }

        function test_screenshots(data) {
            var popup = showPopup(data.properties)
            Screenshots.save(this, root, "popup-" + data.tag)
            popup.closePopup()
        }
    }
}
