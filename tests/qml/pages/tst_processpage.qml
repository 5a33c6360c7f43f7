import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/Fakes.js" as Fakes
import "../support/Screenshots.js" as Screenshots

Item {
    id: root
    width: 500
    height: 650

    Rectangle {
        anchors.fill: parent
        color: UI.backgroundColor
    }

    Component { id: processPage; ProcessPage { width: root.width; height: root.height } }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "ProcessPage"
        when: windowShown

        function init() {
            Fakes.resetAll()
        }

        function createPage() {
            return createTemporaryObject(processPage, root)
        }

        function part(page, name) {
            var item = findChild(page, name)
            verify(item, name)
            return item
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, root, { target: target, signalName: signalName })
        }

        function stepText(page) {
            return part(page, "messageLabel").text
        }

        function test_layout() {
            var page = createPage()
            page.setConnectionState()
            qmlApp.counterTimer = "00:07"
            var message = part(page, "messageLabel")
            compare(message.font.pixelSize, 24)
            var timer = part(page, "timerLabel")
            compare(timer.text, "00:07")
            compare(timer.font.pixelSize, 14)
            verify(Qt.colorEqual(timer.color, "black"))
            compare(part(page, "takingLongerLabel").text, "This is taking longer than usual")
            compare(part(page, "takingLongerLabel").visible, false)
            compare(part(page, "progressBar").width, 250)
            var cancel = part(page, "btnCancelConnection")
            compare(cancel.text, "Cancel connection attempt")
            compare(cancel.width, 215)
            compare(part(page, "processColumn").spacing, 15)
            compare(part(page, "processLogo").width, 94)
            compare(part(page, "abortedColumn").visible, false)
        }

        function test_stateFunctions_data() {
            return [
                { tag: "connection", call: "setConnectionState", counter: "startCounterTimer", args: [true],
                  process: 1, text: "Connecting..." },
                { tag: "reconnection", call: "setReconnectionState", counter: "startCounterTimer", args: [true],
                  process: -1, text: "Reconnecting..." },
                { tag: "disconnection", call: "setDisconnectionState", counter: "stopCounterTimer", args: [],
                  process: 0, text: "Disconnecting..." }
            ]
        }

        function test_stateFunctions(data) {
            var page = createPage()
            page.progressValue = 60
            part(page, "progressBar").value = 50
            qmlApp.counterTimerTakeLonger(false)
            qmlApp.clearCalls()
            page[data.call]()
            var counterCalls = qmlApp.callsOf(data.counter)
            compare(counterCalls.length, 1)
            compare(counterCalls[0].args, data.args)
            compare(page.connectionProcess, data.process)
            compare(page.progressValue, 0)
            compare(stepText(page), data.text)
            compare(part(page, "progressBar").realValue, 0)
            compare(part(page, "processColumn").visible, true)
            compare(part(page, "takingLongerLabel").visible, false)
            compare(page.abortedState, false)
        }

        // The text names the step the bar shows at the moment the value changes.
        function test_stepFollowsTheShownValue_data() {
            return [
                { tag: "auth while the bar is still low", shown: 0, value: 30, text: "Connecting..." },
                { tag: "just below authorizing", shown: 15.9, value: 60, text: "Connecting..." },
                { tag: "authorizing", shown: 16, value: 60, text: "Authorizing..." },
                { tag: "last of authorizing", shown: 40.9, value: 60, text: "Authorizing..." },
                { tag: "configuration", shown: 41, value: 99, text: "Getting configuration..." },
                { tag: "last of configuration", shown: 65.9, value: 99, text: "Getting configuration..." },
                { tag: "address", shown: 66, value: 99, text: "Assigning IP address..." },
                { tag: "address at the end", shown: 100, value: 99, text: "Assigning IP address..." }
            ]
        }

        function test_stepFollowsTheShownValue(data) {
            var page = createPage()
            page.setConnectionState()
            part(page, "progressBar").value = data.shown
            page.progressValue = data.value
            compare(stepText(page), data.text)
            compare(part(page, "progressBar").realValue, data.value)
        }

        function test_reconnectionAndDisconnectionTexts_data() {
            return [
                { tag: "reconnection", call: "setReconnectionState", text: "Reconnecting...", target: 60 },
                { tag: "disconnection", call: "setDisconnectionState", text: "Disconnecting...", target: 0 }
            ]
        }

        function test_reconnectionAndDisconnectionTexts(data) {
            var page = createPage()
            page[data.call]()
            part(page, "progressBar").value = 70
            page.progressValue = 60
            compare(stepText(page), data.text)
            compare(part(page, "progressBar").realValue, data.target)
        }

        function test_thirtySecondsShowTheHint() {
            var page = createPage()
            page.setConnectionState()
            var spy = spyOn(page, "abortConnection")
            qmlApp.counterTimerTakeLonger(false)
            compare(part(page, "takingLongerLabel").visible, true)
            compare(page.abortedState, false)
            compare(spy.count, 0)
            Screenshots.save(this, root, "progress-taking-longer")
        }

        function test_fiftySecondsAbort() {
            var page = createPage()
            page.setConnectionState()
            var spy = spyOn(page, "abortConnection")
            qmlApp.counterTimerTakeLonger(false)
            qmlApp.counterTimerTakeLonger(true)
            compare(spy.count, 1)
            compare(page.abortedState, true)
            compare(part(page, "abortedColumn").visible, true)
            compare(part(page, "processColumn").visible, false)
            // The disconnection the main page makes then keeps the aborted view.
            page.setDisconnectionState()
            compare(page.abortedState, true)
            compare(part(page, "abortedColumn").visible, true)
            compare(part(page, "abortedTitle").text, "Connection attempt aborted")
            compare(part(page, "abortedTitle").font.pixelSize, 24)
            compare(part(page, "abortedDescription").text,
                    "The connection was automatically aborted because it took longer than 50 seconds. We recommend sending the logs to VAXO for analysis.")
            compare(part(page, "btnSendToSupport").text, "Send to VAXO")
            compare(part(page, "btnSendToSupport").width, 140)
            compare(part(page, "btnGoBack").text, "Go back")
            compare(part(page, "btnGoBack").width, 140)
            compare(part(page, "abortedShowLogs").text, "Show logs")
            Screenshots.save(this, root, "progress-aborted")
        }

        function test_abortedButtons() {
            var page = createPage()
            page.setConnectionState()
            qmlApp.counterTimerTakeLonger(true)
            var support = spyOn(page, "supportFeedback")
            var back = spyOn(page, "goBack")
            mouseClick(part(page, "abortedShowLogs"))
            compare(application.callsOf("openLogsFolder").length, 1)
            mouseClick(part(page, "btnSendToSupport"))
            compare(support.count, 1)
            // Still aborted until the user goes back.
            compare(page.abortedState, true)
            mouseClick(part(page, "btnGoBack"))
            compare(back.count, 1)
            compare(page.abortedState, false)
            compare(part(page, "abortedColumn").visible, false)
            compare(part(page, "processColumn").visible, true)
        }

        function test_reconnectionKeepsTheAbortedView() {
            var page = createPage()
            page.setConnectionState()
            qmlApp.counterTimerTakeLonger(true)
            page.setReconnectionState()
            compare(page.abortedState, true)
            compare(part(page, "abortedColumn").visible, true)
        }

        function test_cancel() {
            var page = createPage()
            page.setConnectionState()
            var spy = spyOn(page, "cancelConnection")
            mouseClick(part(page, "btnCancelConnection"))
            compare(spy.count, 1)
        }

        function test_logoTurnsWhileWorking() {
            var page = createPage()
            page.setConnectionState()
            var timer = part(page, "rotationTimer")
            compare(timer.running, true)
            qmlApp.counterTimerTakeLonger(true)
            compare(timer.running, false)
            part(page, "btnGoBack").clicked()
            compare(timer.running, true)
            page.visible = false
            compare(timer.running, false)
        }

        function test_screenshots_data() {
            return [
                { tag: "connecting", call: "setConnectionState", shown: 20, value: 30, timer: "00:04" },
                { tag: "assigning", call: "setConnectionState", shown: 70, value: 99, timer: "00:11" },
                { tag: "reconnecting", call: "setReconnectionState", shown: 0, value: 0, timer: "" },
                { tag: "disconnecting", call: "setDisconnectionState", shown: 0, value: 0, timer: "" }
            ]
        }

        function test_screenshots(data) {
            var page = createPage()
            page[data.call]()
            qmlApp.counterTimer = data.timer
            var bar = part(page, "progressBar")
            bar.value = data.shown
            if (data.value)
                page.progressValue = data.value
            // The bar's creep is stopped for a picture that shows what the data say.
            part(page, "progressTimer").stop()
            waitForRendering(page)
            Screenshots.save(this, root, "progress-" + data.tag)
        }
    }
}
