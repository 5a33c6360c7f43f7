import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

Item {
    id: root
    width: 500
    height: 650

    Component { id: busyIndicator; VaxoBusyIndicator { } }
    Component { id: logo; LogoImage { } }
    Component { id: tickSpy; SignalSpy { signalName: "triggered" } }

    TestCase {
        name: "Indicators"
        when: windowShown

        function test_sixDotsOnARing() {
            var indicator = createTemporaryObject(busyIndicator, root)
            compare(indicator.width, 32)
            compare(indicator.height, 32)
            var ring = findChild(indicator, "busyRing")
            var dots = []
            for (var i = 0; i < ring.children.length; ++i) {
                if (ring.children[i].radius !== undefined)
                    dots.push(ring.children[i])
            }
            compare(dots.length, 6)
            for (i = 0; i < 6; ++i) {
                compare(dots[i].width, 4)
                compare(dots[i].radius, 2)
                verify(Qt.colorEqual(dots[i].color, "lightgrey"))
                compare(dots[i].transform[0].angle, i * 60)
            }
        }

        function test_visibleOnlyWhileRunning() {
            var indicator = createTemporaryObject(busyIndicator, root, { running: false })
            var ring = findChild(indicator, "busyRing")
            compare(ring.opacity, 0)
            indicator.running = true
            tryCompare(ring, "opacity", 1)
            // An animator turns the ring on the render side: its running state is what shows.
            var animator = findChild(indicator, "busyAnimator")
            verify(animator)
            compare(animator.running, true)
            compare(animator.duration, 1250)
            // Endless: the animator keeps Animation.Infinite as the animation framework's -1.
            verify(animator.loops < 0)
            indicator.visible = false
            compare(animator.running, false)
            indicator.visible = true
            compare(animator.running, true)
            indicator.running = false
            compare(animator.running, false)
            tryCompare(ring, "opacity", 0)
        }

        function test_logoSizes_data() {
            return [ { tag: "big", big: true, size: 120 }, { tag: "small", big: false, size: 94 } ]
        }

        function test_logoSizes(data) {
            var image = createTemporaryObject(logo, root, { bigImage: data.big })
            compare(image.width, data.size)
            compare(image.height, data.size)
            tryCompare(image, "status", Image.Ready)
            compare(image.source.toString(), "qrc:/resources/img/logo.png")
        }

        // One degree per 20 ms tick; the tests count ticks, not time.
        function test_logoTurnsUntilStopped() {
            var image = createTemporaryObject(logo, root)
            var timer = findChild(image, "rotationTimer")
            var ticks = createTemporaryObject(tickSpy, root, { target: timer })
            compare(timer.running, false)
            compare(timer.interval, 20)
            image.rotation = 45
            image.startRotation()
            compare(image.rotation, 0)
            tryVerify(function () { return ticks.count >= 3 })
            compare(image.rotation, ticks.count % 360)
            image.stopRotation()
            compare(timer.running, false)
            compare(image.rotation, 0)
        }
    }
}
