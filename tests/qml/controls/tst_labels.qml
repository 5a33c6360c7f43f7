import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "qrc:/qml/Glyph.js" as Glyph

Item {
    id: root
    width: 500
    height: 650

    Component { id: linkLabel; VaxoLinkLabel { text: "Reset password" } }
    Component { id: errorLabel; ErrorLabel { status: ["The email field is required.", "The email field must be a valid email."] } }
    Component {
        id: centeredColumn
        Column {
            width: 300
            property alias label: centered
            CenteredLabel { id: centered }
        }
    }
    Component {
        id: headerColumn
        Column {
            width: 400
            property alias header: header
            HeaderLabel { id: header; text: "Support" }
        }
    }
    Component { id: footerLabel; FooterLabel { text: "Version 2.0.0.4203" } }
    Component {
        id: closeHolder
        Rectangle {
            width: 300
            height: 200
            property alias mark: mark
            CloseButton { id: mark }
        }
    }

    SignalSpy { id: spy }

    TestCase {
        name: "Labels"
        when: windowShown

        function test_linkUnderlinedOnHoverOnlyWhenAsked_data() {
            return [ { tag: "underline on hover", underline: true }, { tag: "plain", underline: false } ]
        }

        function init() {
            // The pointer rests away from where the next control appears.
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function test_linkUnderlinedOnHoverOnlyWhenAsked(data) {
            var label = createTemporaryObject(linkLabel, root, { underLineFontOnHover: data.underline })
            compare(label.font.underline, false)
            mouseMove(label, label.width / 2, label.height / 2)
            tryCompare(findChild(label, "pointingHandArea"), "containsMouse", true)
            compare(label.font.underline, data.underline)
            mouseMove(root, root.width - 5, root.height - 5)
            tryCompare(label.font, "underline", false)
        }

        function test_disabledLinkIsNotUnderlined() {
            var label = createTemporaryObject(linkLabel, root, { underLineFontOnHover: true, linkEnabled: false })
            mouseMove(label, label.width / 2, label.height / 2)
            compare(label.font.underline, false)
        }

        function test_errorLabelShowsTheChosenMessage() {
            var label = createTemporaryObject(errorLabel, root)
            compare(label.visible, false)
            compare(label.color, UI.errorColor)
            label.showError(1)
            compare(label.text, "The email field must be a valid email.")
            compare(label.visible, true)
        }

        function test_errorIndexOutsideTheListChangesNothing_data() {
            return [ { tag: "past the end", index: 2 }, { tag: "negative", index: -1 }, { tag: "far", index: 99 } ]
        }

        function test_errorIndexOutsideTheListChangesNothing(data) {
            var label = createTemporaryObject(errorLabel, root)
            label.showError(data.index)
            compare(label.visible, false)
            compare(label.text, "")
            label.showError(0)
            label.showError(data.index)
            compare(label.text, "The email field is required.")
            compare(label.visible, true)
        }

        function test_centeredLabelFillsItsParent() {
            var column = createTemporaryObject(centeredColumn, root)
            var centered = column.label
            centered.text = "Connection attempt aborted"
            centered.font.pixelSize = 24
            compare(centered.width, 300)
            compare(centered.height, centered.label.contentHeight + 24)
            compare(centered.label.horizontalAlignment, Text.AlignHCenter)
            compare(centered.label.verticalAlignment, Text.AlignVCenter)
            compare(centered.label.maximumLineCount, 3)
            centered.text = new Array(60).join("word ")
            compare(centered.label.lineCount, 3)
            verify(centered.label.truncated)
        }

        function test_centeredLabelPassesLinksOn() {
            var column = createTemporaryObject(centeredColumn, root)
            var centered = column.label
            centered.textFormat = Text.RichText
            centered.text = "<a href='pricing'>Buy subscription</a>"
            spy.target = centered
            spy.signalName = "linkActivated"
            spy.clear()
            waitForRendering(centered)
            mouseClick(centered, centered.width / 2, centered.height / 2)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "pricing")
        }

        function test_headerLabel() {
            var column = createTemporaryObject(headerColumn, root)
            var header = column.header
            compare(header.width, 400)
            var label = header.children[0]
            verify(Qt.colorEqual(label.color, "#324c69"), label.color)
            compare(label.font.pixelSize, 18)
            compare(header.height, label.height * 2)
            fuzzyCompare(label.x, (header.width - label.width) / 2, 1)
        }

        function test_footerLabel() {
            var label = createTemporaryObject(footerLabel, root)
            verify(Qt.colorEqual(label.color, UI.footerFontColor), label.color)
            compare(label.font.pixelSize, UI.footerFontSize)
        }

        function test_closeMarkSitsInTheCornerAndLightsUp() {
            var holder = createTemporaryObject(closeHolder, root)
            var mark = holder.mark
            waitForRendering(mark)
            compare(mark.text, Glyph.times)
            compare(mark.font.family, FontFactory.awesomeSolid.name)
            compare(mark.y, 10)
            compare(mark.x + mark.width, holder.width - 10)
            compare(mark.color, mark.baseColor)
            verify(Qt.colorEqual(mark.baseColor, "#cdcdcd"))
            mouseMove(mark, mark.width / 2, mark.height / 2)
            tryVerify(function () { return Qt.colorEqual(mark.color, "black") })
            mouseMove(root, root.width - 5, root.height - 5)
            tryVerify(function () { return Qt.colorEqual(mark.color, "#cdcdcd") })
        }
    }
}
