import QtQuick 2.11
import QtQuick.Controls 2.11

// A bar whose shown value creeps up towards realValue at 2 units a second, so a connection
// attempt looks alive between the engine's few progress reports; a falling value shows at once.
ProgressBar {
    id: progressBar

    property int realValue: 0

    width: 100
    height: 12
    from: 0
    to: 100
    value: 0

    onRealValueChanged: {
        if (realValue === 0) {
            timer.stop()
            value = 0
            return
        }
        timer.stepSize = realValue !== value ? 2 * timer.interval / 1000 : 0
        creep()
    }
    // Each step draws the window again: a bar out of sight (its page hidden once connected)
    // waits where it is, for up to 50 s of frames nobody sees.
    onVisibleChanged: creep()

    function creep() {
        if (visible && realValue !== 0)
            timer.start()
        else
            timer.stop()
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 12
        color: "#f5f5f5"
        radius: 6
        border.width: 1
        border.color: "#f0f0f0"
    }

    contentItem: Item {
        implicitWidth: 100
        implicitHeight: 12

        Rectangle {
            objectName: "progressFill"
            width: progressBar.visualPosition * parent.width
            height: parent.height
            radius: 6
            color: "#2572b4"
            border.color: "#1e609a"
        }
    }

    Timer {
        id: timer
        objectName: "progressTimer"

        property real stepSize: 10

        interval: 20
        repeat: true
        onTriggered: {
            var next = progressBar.value + stepSize
            // The bar clamps its value to its range: a target beyond the end is reached at the
            // end, or the timer would tick on for good.
            if (next >= Math.min(progressBar.realValue, progressBar.to)) {
                progressBar.value = progressBar.realValue
                stop()
            } else {
                progressBar.value = next
            }
        }
    }
}
