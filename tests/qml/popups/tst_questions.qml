import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/Screenshots.js" as Screenshots

Item {
    id: root
    width: 500
    height: 650

    Component { id: exitPopup; ExitPopup { } }
    Component { id: updatePopup; UpdatePopup { } }
    Component { id: signalSpy; SignalSpy { signalName: "buttonClicked" } }

    TestCase {
        name: "Questions"
        when: windowShown

        function cleanup() {
            clientSettings.enableBetaUpdates = false
        }

        function openPopup(component, properties) {
            var popup = createTemporaryObject(component, root, properties)
            popup.open()
            tryCompare(popup, "opened", true)
            return popup
        }

        function part(popup, name) {
            var item = findChild(popup.contentItem, name)
            verify(item, name)
            return item
        }

        function test_exitQuestion() {
            var popup = openPopup(exitPopup)
            var question = part(popup, "exitQuestion")
            compare(question.text, "Do you really want to exit VAXO?")
            compare(question.font.pixelSize, 14)
            compare(part(popup, "btnExitOk").text, "Ok")
            compare(part(popup, "btnExitCancel").text, "Cancel")
            compare(popup.closePolicy, Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        }

        function test_answers_data() {
            return [
                { tag: "exit Ok", component: exitPopup, button: "btnExitOk", answer: true },
                { tag: "exit Cancel", component: exitPopup, button: "btnExitCancel", answer: false },
                { tag: "update Ok", component: updatePopup, button: "btnUpdateOk", answer: true },
                { tag: "update Cancel", component: updatePopup, button: "btnUpdateCancel", answer: false }
            ]
        }

        function test_answers(data) {
            var popup = openPopup(data.component, { version: "2.1.0" })
            var spy = createTemporaryObject(signalSpy, root, { target: popup })
            mouseClick(part(popup, data.button))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.answer)
            tryCompare(popup, "visible", false)
        }

        function test_updateQuestionNamesTheChannel_data() {
            return [
                { tag: "release", beta: false, text: "Do you want to update to  version 2.1.0 ?" },
                { tag: "beta", beta: true, text: "Do you want to update to BETA version 2.1.0 ?" }
            ]
        }

        function test_updateQuestionNamesTheChannel(data) {
            clientSettings.enableBetaUpdates = data.beta
            var popup = openPopup(updatePopup, { version: "2.1.0" })
            compare(part(popup, "updateQuestion").text, data.text)
        }

        // An update offer waits for its answer: Escape and presses outside leave it open.
        function test_updateIgnoresEscapeAndOutside() {
            var popup = openPopup(updatePopup, { version: "2.1.0" })
            var spy = createTemporaryObject(signalSpy, root, { target: popup })
            keyClick(Qt.Key_Escape)
            mouseClick(root, 5, 5)
            compare(popup.visible, true)
            compare(popup.opened, true)
            compare(spy.count, 0)
        }

        function test_exitClosesOnEscapeWithoutAnswer() {
            var popup = openPopup(exitPopup)
            var spy = createTemporaryObject(signalSpy, root, { target: popup })
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(spy.count, 0)
        }

        function test_screenshots() {
            var exit = openPopup(exitPopup)
            Screenshots.save(this, root, "popup-exit")
            exit.close()
            tryCompare(exit, "visible", false)
            clientSettings.enableBetaUpdates = true
            openPopup(updatePopup, { version: "2.1.0.4300" })
            Screenshots.save(this, root, "popup-update")
        }
    }
}
