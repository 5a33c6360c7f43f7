import QtQuick 2.11

Image {
    id: logoImage

    property bool bigImage: true

    function startRotation() {
        logoImage.rotation = 0
        rotationTimer.start()
    }

    function stopRotation() {
        rotationTimer.stop()
        logoImage.rotation = 0
    }

    source: "qrc:/resources/img/logo.png"
    smooth: true
    mipmap: true
    width: bigImage ? 120 : 94
    height: width

    Timer {
        id: rotationTimer
        objectName: "rotationTimer"
        interval: 20
        repeat: true
        running: false
        onTriggered: logoImage.rotation = (logoImage.rotation + 1) % 360
    }
}
