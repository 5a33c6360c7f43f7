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

    Component { id: loginPage; LoginPage { width: root.width; height: root.height } }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "LoginPage"
        when: windowShown

        function init() {
            Fakes.resetAll()
        }

        function createPage() {
            var page = createTemporaryObject(loginPage, root)
            waitForRendering(page)
            return page
        }

        function part(page, name) {
            var item = findChild(page, name)
            verify(item, name)
            return item
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, root, { target: target, signalName: signalName })
        }

        function argumentsOf(spy, index) {
            return Array.prototype.slice.call(spy.signalArguments[index])
        }

        function typeInto(field, text) {
            mouseClick(field)
            tryCompare(field, "activeFocus", true)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        // What the page shows in the error box, or "" while the box is hidden.
        function shownError(page) {
            return part(page, "errorBox").visible ? part(page, "errorLabel").text : ""
        }

        function test_layout() {
            var page = createPage()
            var header = part(page, "loginHeader")
            compare(header.height, UI.headerHeight)
            verify(Qt.colorEqual(header.color, UI.headerColor))
            var footer = part(page, "loginFooter")
            verify(Qt.colorEqual(footer.color, UI.footerColor))
            compare(footer.y + footer.height, page.height)
            var form = part(page, "formColumn")
            compare(form.width, 300)
            compare(form.spacing, 15)
            compare(form.topPadding, 58)
            var title = part(page, "loginTitle")
            compare(title.text, "Login")
            compare(title.font.pixelSize, 30)
            verify(Qt.colorEqual(title.color, "#303030"))
            var box = part(page, "errorBox")
            compare(box.visible, false)
            verify(Qt.colorEqual(box.color, "#f1dfdf"))
            verify(Qt.colorEqual(box.border.color, "#e9cdd2"))
            var label = part(page, "errorLabel")
            verify(Qt.colorEqual(label.color, "#ab4385"))
            compare(label.maximumLineCount, 2)
            compare(label.wrapMode, Text.WordWrap)
            compare(label.text, "Username is required.")
            compare(label.horizontalAlignment, Text.AlignHCenter)
            compare(part(page, "versionLabel").text, "Version 2.0.0.4203")
        }

        function test_fields() {
            var page = createPage()
            var user = part(page, "editUsername")
            var password = part(page, "editPassword")
            compare(user.placeholderText, "Username")
            compare(password.placeholderText, "Password")
            compare(user.maximumLength, 255)
            compare(password.maximumLength, 255)
            compare(password.echoMode, TextInput.Password)
            compare(user.activeFocus, true)
            compare(part(page, "btnSignIn").text, "Sign in")
        }

        function test_aFieldTakesNoMoreThan255Characters_data() {
            return [ { tag: "user name", field: "editUsername" }, { tag: "password", field: "editPassword" } ]
        }

        function test_aFieldTakesNoMoreThan255Characters(data) {
            var page = createPage()
            var field = part(page, data.field)
            field.text = new Array(256).join("a")
            compare(field.text.length, 255)
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick("b")
            compare(field.text.length, 255)
            compare(field.text.indexOf("b"), -1)
        }

        // The box shows one message: the first empty field's.
        function test_emptyFields_data() {
            return [
                { tag: "both empty", user: "", password: "", message: "Username is required." },
                { tag: "no user name", user: "", password: "secret", message: "Username is required." },
                { tag: "no password", user: "anna", password: "", message: "The password field is required." }
            ]
        }

        function test_emptyFields(data) {
            var page = createPage()
            part(page, "editUsername").text = data.user
            part(page, "editPassword").text = data.password
            mouseClick(part(page, "btnSignIn"))
            compare(shownError(page), data.message)
            compare(qmlApp.callsOf("login").length, 0)
            compare(part(page, "btnSignIn").text, "Sign in")
            Screenshots.save(this, root, "login-" + data.tag.replace(/ /g, "-"))
        }

        function test_typedCredentialsReachTheController_data() {
            return [
                { tag: "sign-in button", key: 0 },
                { tag: "Return in the password field", key: Qt.Key_Return },
                { tag: "Enter in the password field", key: Qt.Key_Enter }
            ]
        }

        function test_typedCredentialsReachTheController(data) {
            var page = createPage()
            typeInto(part(page, "editUsername"), " anna ")
            typeInto(part(page, "editPassword"), "s3cret pw")
            if (data.key)
                keyClick(data.key)
            else
                mouseClick(part(page, "btnSignIn"))
            var calls = qmlApp.callsOf("login")
            compare(calls.length, 1)
            // The name goes without its blanks, the password as typed.
            compare(calls[0].args, ["anna", "s3cret pw"])
            compare(part(page, "btnSignIn").text, "Verifying...")
            compare(part(page, "btnSignIn").busy, true)
            compare(shownError(page), "")
            tryCompare(findChild(part(page, "btnSignIn"), "busyRing"), "opacity", 1)
            Screenshots.save(this, root, "login-verifying")
        }

        function test_returnInTheUserNameFieldSignsIn() {
            var page = createPage()
            part(page, "editPassword").text = "pw"
            typeInto(part(page, "editUsername"), "anna")
            keyClick(Qt.Key_Return)
            compare(qmlApp.callsOf("login").length, 1)
        }

        function test_aNameOfBlanksIsSentEmpty() {
            var page = createPage()
            part(page, "editUsername").text = "   "
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            compare(qmlApp.callsOf("login")[0].args, ["", "pw"])
        }

        function test_oneLoginAtATime() {
            var page = createPage()
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            part(page, "editPassword").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(qmlApp.callsOf("login").length, 1)
        }

        function test_successLetsTheUserIn() {
            var page = createPage()
            var spy = spyOn(page, "loginAccepted")
            qmlApp.answers = { userName: "anna", password: "pw" }
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            qmlApp.loginFinished(true, 0)
            compare(spy.count, 1)
            compare(argumentsOf(spy, 0), ["anna", "pw"])
            compare(page.userName, "anna")
            compare(part(page, "editUsername").text, "")
            compare(part(page, "editPassword").text, "")
            compare(shownError(page), "")
            compare(part(page, "btnSignIn").text, "Sign in")
        }

        function test_failedLogin_data() {
            return [
                { tag: "user not found", code: -1, message: "Incorrect user credentials.", checks: 0 },
                { tag: "wrong password", code: 0, message: "Incorrect user credentials.", checks: 0 },
                { tag: "network error", code: 99,
                  message: "No internet connection detected. VAXO will automatically try again when it detects an internet connection.",
                  checks: 1 },
                // The service answered but could not serve the login (a server error, too many
                // requests, a body it did not finish): its trouble, not the user's internet.
                { tag: "service error", code: 403, fault: true,
                  message: "example.invalid is experiencing issues. Limited functionality in client.", checks: 1 },
                { tag: "service cut its answer", code: 0, fault: true,
                  message: "example.invalid is experiencing issues. Limited functionality in client.", checks: 1 }
            ]
        }

        function test_failedLogin(data) {
            qmlApp.answers = { loginServiceFault: !!data.fault }
            var page = createPage()
            var spy = spyOn(page, "loginAccepted")
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "wrong"
            mouseClick(part(page, "btnSignIn"))
            qmlApp.loginFinished(false, data.code)
            compare(shownError(page), data.message)
            compare(qmlApp.callsOf("checkInternetConnection").length, data.checks)
            compare(spy.count, 0)
            compare(part(page, "btnSignIn").text, "Sign in")
            compare(part(page, "btnSignIn").busy, false)
            // The user can correct and try again.
            compare(part(page, "editUsername").text, "anna")
            Screenshots.save(this, root, "login-" + data.tag.replace(/ /g, "-"))
        }

        // Without internet the page keeps asking until the connection is back, then signs in.
        function test_noInternetRetriesUntilBack() {
            var page = createPage()
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            qmlApp.loginFinished(false, 99)
            for (var round = 0; round < 3; ++round)
                qmlApp.internetConnectionStatus(false)
            compare(qmlApp.callsOf("checkInternetConnection").length, 4)
            compare(qmlApp.callsOf("login").length, 1)
            qmlApp.internetConnectionStatus(true)
            compare(qmlApp.callsOf("login").length, 2)
            // A sign-in of the page's own: it waits its turn after a login the service failed.
            compare(qmlApp.callsOf("login")[1].args, ["anna", "pw", true])
        }

        // Signed in again on its own, the page keeps saying what went wrong until the answer.
        function test_anAutomaticSignInKeepsTheServiceMessage() {
            qmlApp.answers = { loginServiceFault: true }
            var page = createPage()
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            qmlApp.loginFinished(false, 403)
            var message = "example.invalid is experiencing issues. Limited functionality in client."
            compare(shownError(page), message)
            qmlApp.internetConnectionStatus(true)
            compare(qmlApp.callsOf("login").length, 2)
            compare(part(page, "btnSignIn").text, "Verifying...")
            compare(shownError(page), message)
            // A press of the user's own starts afresh.
            qmlApp.loginFinished(false, 403)
            mouseClick(part(page, "btnSignIn"))
            compare(shownError(page), "")
        }

        // A sign-in of its own that must wait its turn (the service said when to ask again) is
        // not shown as verifying for the whole wait: the message stays, and the user's own press
        // signs in at once.
        function test_anAutomaticSignInThatWaitsLeavesTheFormToTheUser() {
            qmlApp.answers = { loginServiceFault: true }
            var page = createPage()
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            qmlApp.loginFinished(false, 403)
            var message = "example.invalid is experiencing issues. Limited functionality in client."
            qmlApp.answers = { loginServiceFault: true, login: false }
            qmlApp.internetConnectionStatus(true)
            compare(qmlApp.callsOf("login")[1].args, ["anna", "pw", true])
            compare(part(page, "btnSignIn").text, "Sign in")
            compare(part(page, "btnSignIn").busy, false)
            compare(shownError(page), message)
            qmlApp.answers = { loginServiceFault: true, login: true }
            mouseClick(part(page, "btnSignIn"))
            compare(qmlApp.callsOf("login")[2].args, ["anna", "pw"])
            compare(part(page, "btnSignIn").text, "Verifying...")
        }

        function test_backInMaintenanceModeEntersOnBuiltInData() {
            var page = createPage()
            var spy = spyOn(page, "loginAccepted")
            part(page, "editUsername").text = "anna"
            part(page, "editPassword").text = "pw"
            mouseClick(part(page, "btnSignIn"))
            qmlApp.loginFinished(false, 99)
            qmlApp.maintenanceMode = true
            qmlApp.internetConnectionStatus(true)
            compare(spy.count, 1)
            compare(argumentsOf(spy, 0), ["", ""])
            compare(qmlApp.callsOf("login").length, 1)
        }

        function test_storedCredentialsSignIn_data() {
            return [
                { tag: "stored", name: "anna", logins: 1 },
                { tag: "none stored", name: "", logins: 0 }
            ]
        }

        function test_storedCredentialsSignIn(data) {
            var page = createPage()
            qmlApp.answers = { userName: data.name, password: "pw" }
            qmlApp.credentialsDataReaded(data.name, "pw")
            compare(qmlApp.callsOf("login").length, data.logins)
            if (data.logins) {
                compare(qmlApp.callsOf("login")[0].args, ["anna", "pw"])
                compare(part(page, "editUsername").text, "anna")
                compare(part(page, "btnSignIn").text, "Verifying...")
            }
            compare(shownError(page), "")
        }

        // The subscription check of a logged-in user answers through the same signals; the
        // hidden form must neither show its errors nor start connectivity tests.
        function test_aHiddenPageIgnoresTheAnswers() {
            var page = createPage()
            page.visible = false
            qmlApp.loginFinished(false, 99)
            qmlApp.internetConnectionStatus(false)
            qmlApp.internetConnectionStatus(true)
            compare(qmlApp.callsOf("checkInternetConnection").length, 0)
            compare(qmlApp.callsOf("login").length, 0)
            page.visible = true
            compare(shownError(page), "")
        }

        function test_links() {
            var page = createPage()
            var reset = part(page, "resetPasswordLink")
            compare(reset.text, "Reset password")
            compare(reset.font.pixelSize, 13)
            compare(reset.underLineFontOnHover, true)
            mouseClick(reset)
            compare(qmlApp.callsOf("localizedUrl")[0].args, ["forgotPassword"])
            compare(qmlApp.callsOf("openUrl")[0].args, ["https://example.invalid/forgotPassword"])
            mouseClick(part(page, "showLogsLink"))
            compare(application.callsOf("openLogsFolder").length, 1)
        }

        function test_screenshot() {
            var page = createPage()
            Screenshots.save(this, root, "login")
        }
    }
}
