import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

Item {
    id: root
    width: 500
    height: 650

    Component { id: vaxoSwitch; VaxoSwitch { x: 20; y: 20 } }
    Component { id: vaxoSlider; VaxoSlider { x: 20; y: 100; width: 400 } }

    SignalSpy { id: spy }

    TestCase {
        name: "SwitchAndSlider"
        when: windowShown

        function init() {
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function test_switchSize() {
            var control = createTemporaryObject(vaxoSwitch, root)
            compare(control.implicitWidth, 30)
            compare(control.implicitHeight, 17)
            var track = findChild(control, "switchTrack")
            compare(track.radius, 8.5)
            compare(findChild(control, "switchKnob").width, 13)
        }

        function test_clickToggles() {
            var control = createTemporaryObject(vaxoSwitch, root)
            var toggled = createTemporaryObject(signalSpy, root, { target: control, signalName: "toggled" })
            spy.target = control
            spy.signalName = "clicked"
            spy.clear()
            mouseClick(control)
            compare(control.checked, true)
            compare(spy.count, 1)
            compare(toggled.count, 1)
            mouseClick(control)
            compare(control.checked, false)
            compare(spy.count, 2)
            compare(toggled.count, 2)
        }

        // The knob rests 2 px inside either end of the track.
        function test_knobPosition() {
            var control = createTemporaryObject(vaxoSwitch, root)
            var knob = findChild(control, "switchKnob")
            compare(knob.x, 2)
            fuzzyCompare(knob.y, 2, 0.01)
            control.checked = true
            tryCompare(knob, "x", 30 - 13 - 2)
            control.checked = false
            tryCompare(knob, "x", 2)
        }

        function test_trackColour_data() {
            return [
                { tag: "off", enabled: true, checked: false, colour: "#cdcdcd" },
                { tag: "on", enabled: true, checked: true, colour: "#d99000" },
                { tag: "disabled off", enabled: false, checked: false, colour: "#cdcdcd" },
                { tag: "disabled on", enabled: false, checked: true, colour: "#ebc787" }
            ]
        }

        function test_trackColour(data) {
            var control = createTemporaryObject(vaxoSwitch, root, { enabled: data.enabled, checked: data.checked })
            var track = findChild(control, "switchTrack")
            verify(Qt.colorEqual(track.color, data.colour), track.color)
            verify(Qt.colorEqual(track.border.color, data.colour))
            verify(Qt.colorEqual(findChild(control, "switchKnob").color, "white"))
        }

        function test_sliderDefaults() {
            var slider = createTemporaryObject(vaxoSlider, root)
            compare(slider.from, 1)
            compare(slider.to, 10)
            compare(slider.value, 5)
            var handle = findChild(slider, "sliderHandle")
            compare(handle.width, 26)
            compare(handle.radius, 13)
            verify(Qt.colorEqual(handle.color, "#f6f6f6"))
            verify(Qt.colorEqual(handle.border.color, "#bdbebf"))
            compare(slider.background.height, 4)
            compare(slider.background.width, slider.availableWidth)
        }

        // The part of the track left of the handle is filled.
        function test_sliderFill() {
            var slider = createTemporaryObject(vaxoSlider, root, { from: 1, to: 28, value: 14 })
            var fill = findChild(slider, "sliderFill")
            fuzzyCompare(fill.width, slider.visualPosition * slider.background.width, 0.01)
            verify(Qt.colorEqual(fill.color, "#4d9cdc"))
            mousePress(slider, slider.width - 5, slider.height / 2)
            var handle = findChild(slider, "sliderHandle")
            tryVerify(function () { return Qt.colorEqual(handle.color, "#f0f0f0") })
            mouseRelease(slider, slider.width - 5, slider.height / 2)
            compare(slider.value, 28)
            fuzzyCompare(fill.width, slider.background.width, 0.01)
        }
    }

    Component { id: signalSpy; SignalSpy { } }
}
