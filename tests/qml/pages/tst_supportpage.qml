import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/Screenshots.js" as Screenshots

Rectangle {
    id: mainWindow
    width: 500
    height: 650
    color: UI.backgroundColor

    Rectangle {
        width: parent.width
        height: UI.headerHeight
        color: UI.headerColor
    }

    Component {
        id: page
        SupportPage {
            y: UI.headerHeight
            width: mainWindow.width
        }
    }

    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "SupportPage"
        when: windowShown

        function init() {
            mouseMove(mainWindow, mainWindow.width - 5, 5)
            qmlApp.maintenanceMode = false
            qmlApp.answers = {}
            qmlApp.clearCalls()
            clientSettings.sendLogs = false
            application.clearCalls()
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // Empties a field the way a user does, so the check runs on the key release.
        function clear(field) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
        }

        function fillForm(p, email, message) {
            typeInto(part(p, "emailField"), email)
            typeInto(part(p, "messageArea").edit, message)
        }

        function test_form() {
            var p = createTemporaryObject(page, mainWindow)
            compare(part(p, "supportHeader").text, "Support")
            compare(part(p, "formColumn").spacing, 10)
            var email = part(p, "emailField")
            compare(email.leftPadding, 12)
            compare(email.selectByMouse, true)
            compare(email.background.radius, UI.editFieldRadius)
            verify(Qt.colorEqual(email.background.border.color, UI.borderColor))
            email.forceActiveFocus()
            verify(Qt.colorEqual(email.background.border.color, UI.borderSelectedColor))
            verify(findChild(email, "contextMenu"))
            compare(part(p, "messageArea").height, 210)
            compare(part(p, "attachLogsLabel").text, "Attach logs & diagnostic data")
            verify(Qt.colorEqual(part(p, "attachLogsLabel").color, "#213853"))
            compare(part(p, "attachLogsLabel").leftPadding, 9)
            var send = part(p, "btnSendMessage")
            compare(send.text, "Send message")
            compare(send.width, 300)
            compare(send.enabled, false)
            verify(!part(p, "maintenanceColumn").visible)
        }

        function test_footer() {
            var p = createTemporaryObject(page, mainWindow)
            var footer = part(p, "supportFooter")
            compare(footer.height, 80)
            verify(Qt.colorEqual(footer.color, UI.footerColor))
            compare(part(p, "versionLabel").text, "Version 2.0.0.4203")
            compare(part(p, "subscriptionLabel").text, " - ")
            var logs = part(p, "btnShowLogs")
            compare(logs.text, "Show logs")
            compare(logs.width, 150)
            mouseClick(logs)
            compare(application.callsOf("openLogsFolder").length, 1)
            qmlApp.subscriptionDaysLeft(30, 0, true)
            compare(part(p, "subscriptionLabel").text, "Subscription: 30 days")
            qmlApp.subscriptionDaysLeft(0, 10, false)
            compare(part(p, "subscriptionLabel").text.replace(/<[^>]*>/g, ""), "No active subscription - Buy subscription")
        }

        function test_email_data() {
            return [
                { tag: "empty", text: "", error: "The email field is required." },
                { tag: "no dot in the domain", text: "user@localhost", error: "The email field must be a valid email." },
                { tag: "no at", text: "user.example.org", error: "The email field must be a valid email." },
                { tag: "one-letter top domain", text: "user@example.o", error: "The email field must be a valid email." },
                { tag: "blank inside", text: "us er@example.org", error: "The email field must be a valid email." },
                { tag: "plain", text: "user@example.org", error: "" },
                { tag: "capitals", text: "Alice.Smith@Example.ORG", error: "" },
                { tag: "quoted name", text: "\"a b\"@example.org", error: "" },
                { tag: "address literal", text: "user@[10.1.2.3]", error: "" }
            ]
        }

        // Checked on each key release: the right message, and the button only for a valid one.
        function test_email(data) {
            var p = createTemporaryObject(page, mainWindow)
            typeInto(part(p, "messageArea").edit, "Hello support")
            var field = part(p, "emailField")
            typeInto(field, data.text === "" ? "x" : data.text)
            if (data.text === "")
                clear(field)
            compare(field.text, data.text)
            var error = part(p, "emailError")
            compare(error.visible, data.error !== "")
            if (data.error !== "")
                compare(error.text, data.error)
            compare(part(p, "formColumn").emailIsOK, data.error === "")
            compare(part(p, "btnSendMessage").enabled, data.error === "")
        }

        function test_message_data() {
            return [
                { tag: "empty", text: "", error: "The message field is required." },
                { tag: "four characters", text: "abcd", error: "The message field must be at least 5 characters." },
                { tag: "five characters", text: "abcde", error: "" },
                { tag: "five blanks", text: "     ", error: "" }
            ]
        }

        function test_message(data) {
            var p = createTemporaryObject(page, mainWindow)
            typeInto(part(p, "emailField"), "user@example.org")
            var area = part(p, "messageArea").edit
            typeInto(area, data.text === "" ? "x" : data.text)
            if (data.text === "")
                clear(area)
            compare(area.text, data.text)
            var error = part(p, "messageError")
            compare(error.visible, data.error !== "")
            if (data.error !== "")
                compare(error.text, data.error)
            compare(part(p, "btnSendMessage").enabled, data.error === "")
        }

        function test_send_data() {
            return [{ tag: "without logs", logs: false }, { tag: "with logs", logs: true }]
        }

        // "Send message" hands the form to the controller and holds it until the answer.
        function test_send(data) {
            clientSettings.sendLogs = data.logs
            var p = createTemporaryObject(page, mainWindow)
            fillForm(p, "user@example.org", "The tunnel drops every hour.")
            var send = part(p, "btnSendMessage")
            mouseClick(send)
            var calls = qmlApp.callsOf("supportFeedback")
            compare(calls.length, 1)
            compare(calls[0].args, ["user@example.org", "The tunnel drops every hour.", data.logs])
            compare(send.busy, true)
            compare(send.text, "Sending")
            compare(send.enabled, false)
            compare(part(p, "emailField").enabled, false)
            compare(part(p, "messageArea").edit.enabled, false)
            compare(part(p, "attachLogsSwitch").enabled, false)
            Screenshots.save(this, mainWindow, "support-sending")

            // Whatever the answer: the form is free again, the message gone.
            qmlApp.supportMessageSent(false, 99)
            compare(send.busy, false)
            compare(send.text, "Send message")
            compare(part(p, "emailField").enabled, true)
            compare(part(p, "emailField").text, "user@example.org")
            compare(part(p, "messageArea").edit.text, "")
            compare(part(p, "formColumn").messageIsOK, false)
            compare(send.enabled, false)
        }

        // An answer for a message this page did not send changes nothing.
        function test_foreignAnswerIsIgnored() {
            var p = createTemporaryObject(page, mainWindow)
            fillForm(p, "user@example.org", "Still typing")
            qmlApp.supportMessageSent(true, 0)
            compare(part(p, "messageArea").edit.text, "Still typing")
            compare(part(p, "btnSendMessage").enabled, true)
        }

        function test_attachSwitchFollowsTheSetting() {
            var p = createTemporaryObject(page, mainWindow)
            var toggle = part(p, "attachLogsSwitch")
            compare(toggle.checked, false)
            mouseClick(toggle)
            compare(clientSettings.sendLogs, true)
            mouseClick(toggle)
            compare(clientSettings.sendLogs, false)
            clientSettings.sendLogs = true
            compare(toggle.checked, true)
            mouseClick(part(p, "logsHelp"))
            compare(qmlApp.callsOf("openUrl")[0].args[0], "https://example.invalid/logs")
        }

        function test_loginFillsTheEmail() {
            qmlApp.answers = { emailForSupportMessage: "alice@example.org" }
            var p = createTemporaryObject(page, mainWindow)
            qmlApp.loginFinished(false, 99)
            compare(part(p, "emailField").text, "")
            qmlApp.loginFinished(true, 0)
            compare(part(p, "emailField").text, "alice@example.org")
            compare(part(p, "formColumn").emailIsOK, true)
            typeInto(part(p, "messageArea").edit, "hello")
            compare(part(p, "btnSendMessage").enabled, true)
            // An account without a real address leaves the field empty and not valid.
            qmlApp.answers = { emailForSupportMessage: "" }
            qmlApp.loginFinished(true, 0)
            compare(part(p, "emailField").text, "")
            compare(part(p, "formColumn").emailIsOK, false)
        }

        function test_maintenanceMode() {
            qmlApp.maintenanceMode = true
            var p = createTemporaryObject(page, mainWindow)
            verify(part(p, "maintenanceColumn").visible)
            verify(!part(p, "formColumn").visible)
            var notice = part(p, "maintenanceNotice")
            verify(notice.text.indexOf("support@vaxo.example") >= 0, notice.text)
            verify(part(p, "supportFooter").visible)
            mouseClick(part(p, "btnShowLogs"))
            compare(application.callsOf("openLogsFolder").length, 1)
            Screenshots.save(this, mainWindow, "support-maintenance")
        }

        function test_screenshots() {
            var p = createTemporaryObject(page, mainWindow)
            qmlApp.subscriptionDaysLeft(27, 0, true)
            Screenshots.save(this, mainWindow, "support-page")
            typeInto(part(p, "emailField"), "user@localhost")
            typeInto(part(p, "messageArea").edit, "abcd")
            Screenshots.save(this, mainWindow, "support-errors")
            verify(p.y + p.height <= mainWindow.height, "the page fits the window with both errors shown: "
                   + (p.y + p.height))
        }
    }
}
