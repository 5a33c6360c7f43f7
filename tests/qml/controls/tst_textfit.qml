import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/TextFit.js" as TextFit

// The judge of the language runs (support/TextFit.js) on small scenes: each fault it names is
// one a user would see, and what fits or is not shown passes.
Item {
    id: root
    width: 300
    height: 200

    readonly property string longText: "Verbindungsversuch abbrechen"

    Component {
        id: fits
        Item { anchors.fill: parent; VaxoLabel { x: 10; y: 10; text: "Connect" } }
    }
    Component {
        id: elided
        Item { anchors.fill: parent; VaxoLabel { width: 60; elide: Text.ElideRight; text: root.longText } }
    }
    Component {
        id: tooManyLines
        Item {
            anchors.fill: parent
            VaxoLabel { width: 80; wrapMode: Text.WordWrap; maximumLineCount: 2; text: root.longText + " " + root.longText }
        }
    }
    Component {
        id: widerThanItsBox
        Item {
            anchors.fill: parent
            VaxoLabel { x: 100; width: 60; horizontalAlignment: Text.AlignHCenter; text: root.longText }
        }
    }
    Component {
        id: outOfTheWindow
        Item { anchors.fill: parent; VaxoLabel { x: 250; text: root.longText } }
    }
    Component {
        id: clipped
        Item {
            anchors.fill: parent
            Item {
                objectName: "narrowStrip"
                width: 80
                height: 30
                clip: true
                VaxoLabel { text: root.longText }
            }
        }
    }
    Component {
        id: overlapping
        Row {
            spacing: -20
            VaxoLabel { text: "Status" }
            VaxoLabel { text: "Unknown" }
        }
    }
    Component {
        id: overAPicture
        Item {
            anchors.fill: parent
            Image { width: 40; height: 40; source: "qrc:/resources/flags/se.png" }
            VaxoLabel { x: 20; y: 10; text: "Sweden" }
        }
    }
    Component {
        id: hiddenOrFaded
        Item {
            anchors.fill: parent
            VaxoLabel { text: "Shown" }
            VaxoLabel { text: "Hidden"; visible: false }
            Item { opacity: 0; VaxoLabel { text: "Faded" } }
        }
    }

    TestCase {
        name: "TextFit"
        when: windowShown

        function test_judge_data() {
            return [
                { tag: "a text that fits", scene: fits, faults: [] },
                { tag: "an elided text", scene: elided, faults: ["is cut off"] },
                { tag: "more lines than allowed", scene: tooManyLines, faults: ["is cut off"] },
                { tag: "a text wider than its box", scene: widerThanItsBox, faults: ["is larger than its box"] },
                { tag: "a text past the window's edge", scene: outOfTheWindow, faults: ["runs out of the window"] },
                { tag: "a text under a clipping parent", scene: clipped, faults: ["is clipped by narrowStrip"] },
                { tag: "two texts over each other", scene: overlapping, faults: ["overlaps"] },
                { tag: "a text over a picture", scene: overAPicture, faults: ["overlaps the picture"] },
                { tag: "hidden and faded texts", scene: hiddenOrFaded, faults: [] }
            ]
        }

        function test_judge(data) {
            var scene = createTemporaryObject(data.scene, root)
            verify(scene)
            tryVerify(function () {
                var pictures = TextFit.collect(scene, { texts: [], pictures: [] }).pictures
                return data.scene !== overAPicture || pictures.length === 1
            }, 5000, "the picture loaded")
            waitForRendering(scene)
            var found = TextFit.faults(scene, root.width, root.height)
            compare(found.length, data.faults.length, found.join("\n"))
            for (var i = 0; i < data.faults.length; ++i)
                verify(found[i].indexOf(data.faults[i]) > 0, found[i])
        }
    }
}
