import QtQuick 2.11
import QtTest 1.2

// Passes as a test, but a binding in it reads a property of nothing: one QML warning, which
// the runner must turn into a failed run.
Item {
    width: 100
    height: 100

    property var nothing: null

    Text {
        text: nothing.name
    }

    TestCase {
        name: "WarningGate"

        function test_passes() {
            verify(true)
        }
    }
}
