import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

// What every interactive control shares: the pointing hand while hovered, the arrow back
// before a click is handed on, no click while disabled, and no focus kept while hidden.
Item {
    id: root
    width: 500
    height: 650

    Component { id: linkLabel; VaxoLinkLabel { text: "Show logs" } }
    Component { id: closeButton; Item { width: 200; height: 100; property alias control: mark; CloseButton { id: mark } } }
    Component { id: vaxoButton; VaxoButton { text: "Sign in" } }
    Component { id: busyButton; BusyButton { text: "Send message" } }
    Component { id: connectionButton; ConnectionButton { text: "Connect" } }
    Component { id: footerButton; FooterButton { text: "Disconnect" } }
    Component { id: vaxoSwitch; VaxoSwitch { } }
    Component { id: textField; VaxoTextField { } }
    Component { id: comboBox; VaxoComboBox { model: ["a", "b"] } }
    Component { id: votingButton; VotingButton { } }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    TestCase {
        name: "CommonBehaviour"
        when: windowShown

        function interactiveControls() {
            return [
                { tag: "VaxoLinkLabel", component: linkLabel },
                { tag: "CloseButton", component: closeButton, inner: true },
                { tag: "VaxoButton", component: vaxoButton },
                { tag: "BusyButton", component: busyButton },
                { tag: "ConnectionButton", component: connectionButton },
                { tag: "FooterButton", component: footerButton },
                { tag: "VaxoSwitch", component: vaxoSwitch }
            ]
        }

        function init() {
            // The pointer rests away from where the next control appears.
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function create(data) {
            var object = createTemporaryObject(data.component, root, { x: 20, y: 20 })
            verify(object)
            var control = data.inner ? object.control : object
            waitForRendering(control)
            return control
        }

        function test_pointingHandWhileHovered_data() { return interactiveControls() }

        function test_pointingHandWhileHovered(data) {
            var control = create(data)
            var area = findChild(control, "pointingHandArea")
            verify(area)
            compare(area.cursorShape, Qt.ArrowCursor)
            mouseMove(control, control.width / 2, control.height / 2)
            tryCompare(area, "cursorShape", Qt.PointingHandCursor)
            mouseMove(root, root.width - 5, root.height - 5)
            tryCompare(area, "cursorShape", Qt.ArrowCursor)
        }

        function test_clickRestoresTheArrowThenEmits_data() { return interactiveControls() }

        function test_clickRestoresTheArrowThenEmits(data) {
            var control = create(data)
            var area = findChild(control, "pointingHandArea")
            var cursorAtClick = -1
            var record = function () { cursorAtClick = area.cursorShape }
            control.clicked.connect(record)
            clickSpy.target = control
            clickSpy.clear()
            mouseMove(control, control.width / 2, control.height / 2)
            tryCompare(area, "cursorShape", Qt.PointingHandCursor)
            mouseClick(control)
            compare(clickSpy.count, 1)
            compare(cursorAtClick, Qt.ArrowCursor)
            compare(area.cursorShape, Qt.ArrowCursor)
            control.clicked.disconnect(record)
        }

        function test_disabledControlTakesNoClick_data() { return interactiveControls() }

        function test_disabledControlTakesNoClick(data) {
            var control = create(data)
            if (data.tag === "VaxoLinkLabel")
                control.linkEnabled = false
            else
                control.enabled = false
            clickSpy.target = control
            clickSpy.clear()
            mouseMove(control, control.width / 2, control.height / 2)
            mouseClick(control)
            compare(clickSpy.count, 0)
            compare(findChild(control, "pointingHandArea").cursorShape, Qt.ArrowCursor)
        }

        function test_hiddenControlDropsFocus_data() {
            return [
                { tag: "VaxoButton", component: vaxoButton },
                { tag: "BusyButton", component: busyButton },
                { tag: "ConnectionButton", component: connectionButton },
                { tag: "FooterButton", component: footerButton },
                { tag: "VaxoSwitch", component: vaxoSwitch },
                { tag: "VaxoTextField", component: textField },
                { tag: "VaxoComboBox", component: comboBox },
                { tag: "VotingButton", component: votingButton }
            ]
        }

        function test_hiddenControlDropsFocus(data) {
            var control = create(data)
            control.forceActiveFocus()
            verify(control.activeFocus)
            control.visible = false
            compare(control.focus, false)
            control.visible = true
            verify(!control.activeFocus)
        }
    }
}
