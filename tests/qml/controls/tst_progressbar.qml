import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

Item {
    id: root
    width: 500
    height: 650

    Component { id: progressBar; VaxoProgressBar { x: 20; y: 20 } }
    Component { id: tickSpy; SignalSpy { signalName: "triggered" } }

    // The shown value creeps towards realValue by 2 × 20 / 1000 per 20 ms tick: the whole range
    // in 2500 ticks, 50 s. The tests count ticks, not time.
    TestCase {
        name: "ProgressBar"
        when: windowShown

        function setUp(values) {
            var bar = createTemporaryObject(progressBar, root, values)
            var timer = findChild(bar, "progressTimer")
            var ticks = createTemporaryObject(tickSpy, root, { target: timer })
            return { bar: bar, timer: timer, ticks: ticks }
        }

        function test_look() {
            var bar = createTemporaryObject(progressBar, root)
            compare(bar.width, 100)
            compare(bar.height, 12)
            compare(bar.from, 0)
            compare(bar.to, 100)
            compare(bar.background.radius, 6)
            verify(Qt.colorEqual(bar.background.color, "#f5f5f5"))
            verify(Qt.colorEqual(bar.background.border.color, "#f0f0f0"))
            var fill = findChild(bar, "progressFill")
            verify(Qt.colorEqual(fill.color, "#2572b4"))
            verify(Qt.colorEqual(fill.border.color, "#1e609a"))
        }

        function test_risingValueCreepsAtTwoUnitsASecond() {
            var s = setUp({})
            compare(s.timer.interval, 20)
            s.bar.realValue = 100
            compare(s.timer.stepSize, 0.04)
            verify(s.timer.running)
            compare(s.bar.value, 0)
            tryVerify(function () { return s.ticks.count >= 5 })
            fuzzyCompare(s.bar.value, s.ticks.count * 0.04, 1e-9)
            verify(s.bar.value < 100)
            var fill = findChild(s.bar, "progressFill")
            fuzzyCompare(fill.width, s.bar.visualPosition * 100, 1e-9)
        }

        function test_zeroEmptiesAtOnce() {
            var s = setUp({})
            s.bar.realValue = 60
            tryVerify(function () { return s.ticks.count >= 2 })
            s.bar.realValue = 0
            compare(s.bar.value, 0)
            compare(s.timer.running, false)
        }

        // A falling target shows at the next tick, whatever the distance.
        function test_fallingValueShowsAtTheNextTick() {
            var s = setUp({ value: 80 })
            s.bar.realValue = 30
            compare(s.timer.stepSize, 0.04)
            s.ticks.wait()
            compare(s.ticks.count, 1)
            compare(s.bar.value, 30)
            compare(s.timer.running, false)
        }

        function test_reachingTheTargetStops() {
            var s = setUp({ value: 10 })
            s.bar.realValue = 10
            compare(s.timer.stepSize, 0)
            s.ticks.wait()
            compare(s.bar.value, 10)
            compare(s.timer.running, false)
            s.bar.value = 9.98
            s.bar.realValue = 11
            s.bar.realValue = 10
            s.ticks.wait()
            compare(s.bar.value, 10)
            compare(s.timer.running, false)
        }

        // Out of sight (its page hidden, as the progress page is once connected) the bar does
        // not creep, which would draw the window 50 times a second; shown again, it goes on.
        function test_aHiddenBarWaits() {
            var s = setUp({})
            s.bar.realValue = 99
            s.ticks.wait()
            root.visible = false
            compare(s.timer.running, false)
            var shown = s.bar.value
            s.bar.realValue = 60
            compare(s.timer.running, false)
            root.visible = true
            verify(s.timer.running, "creeping again once shown")
            var ticks = s.ticks.count
            tryVerify(function () { return s.ticks.count > ticks })
            verify(s.bar.value > shown, "on from " + shown + ": " + s.bar.value)
            s.bar.visible = false
            compare(s.timer.running, false)
            s.bar.visible = true
            verify(s.timer.running, "creeping again once the bar is shown")
        }

        // A target past the bar's range still stops the creep once the bar is full.
        function test_targetBeyondTheRangeStops() {
            var s = setUp({ value: 99.98 })
            s.bar.realValue = 150
            s.ticks.wait()
            compare(s.bar.value, 100)
            compare(s.timer.running, false)
        }
    }
}
