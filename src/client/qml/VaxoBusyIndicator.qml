import QtQuick 2.11
import QtQuick.Controls 2.3

BusyIndicator {
    id: control

    property color indicatorColor: "lightgrey"

    width: 32
    height: 32
    padding: 0

    contentItem: Item {
        id: ring
        objectName: "busyRing"
        implicitWidth: 32
        implicitHeight: 32
        opacity: control.running ? 1 : 0

        Behavior on opacity {
            OpacityAnimator { duration: 250 }
        }

        Repeater {
            model: 6

            Rectangle {
                // Each dot sits at the top of the ring and is turned about the ring's centre.
                x: (ring.width - width) / 2
                y: 0
                width: 4
                height: 4
                radius: 2
                color: control.indicatorColor
                transform: Rotation {
                    origin.x: 2
                    origin.y: ring.height / 2
                    angle: index / 6 * 360
                }
            }
        }

        RotationAnimator {
            objectName: "busyAnimator"
            target: ring
            from: 0
            to: 360
            duration: 1250
            loops: Animation.Infinite
            running: control.visible && control.running
        }
    }
}
