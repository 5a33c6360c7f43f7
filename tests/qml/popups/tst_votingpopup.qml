import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "qrc:/qml/Glyph.js" as Glyph
import "../support/Screenshots.js" as Screenshots

Item {
    id: root
    width: 500
    height: 650

    Component { id: votingPopup; VotingPopup { } }
    Component { id: votingButton; VotingButton { x: 20; y: 20 } }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "Voting"
        when: windowShown

        function init() {
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function openPopup() {
            var popup = createTemporaryObject(votingPopup, root)
            popup.open()
            tryCompare(popup, "opened", true)
            return popup
        }

        function part(popup, name) {
            var item = findChild(popup.contentItem, name)
            verify(item, name)
            return item
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, root, { target: target, signalName: signalName })
        }

        function test_question() {
            var popup = openPopup()
            compare(part(popup, "voteQuestion").text, "How was your connection?")
            compare(part(popup, "voteQuestion").font.pixelSize, 14)
            compare(part(popup, "btnVoteGood").text, "Good")
            compare(part(popup, "btnVoteBad").text, "Bad")
            compare(part(popup, "voteMessageColumn").visible, false)
            compare(part(popup, "voteSpacer").visible, true)
        }

        function test_goodAnswersAtOnce() {
            var popup = openPopup()
            var spy = spyOn(popup, "buttonClicked")
            mouseClick(part(popup, "voteGoodButton"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], true)
            compare(spy.signalArguments[0][1], "")
            tryCompare(popup, "visible", false)
        }

        function test_badAsksForAMessage() {
            var popup = openPopup()
            var spy = spyOn(popup, "buttonClicked")
            var bad = part(popup, "voteBadButton")
            mouseClick(bad)
            compare(spy.count, 0)
            compare(part(popup, "voteMessageColumn").visible, true)
            compare(part(popup, "voteSpacer").visible, false)
            compare(bad.lockState, true)
            compare(part(popup, "voteMessageArea").height, 125)

            var area = part(popup, "voteMessageArea").edit
            area.forceActiveFocus()
            keyClick(Qt.Key_S)
            keyClick(Qt.Key_L)
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_W)
            compare(area.text, "slow")
            var send = part(popup, "btnSendVoteMessage")
            compare(send.width, 140)
            compare(send.text, "Send message")
            mouseClick(send)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], false)
            compare(spy.signalArguments[0][1], "slow")
            tryCompare(popup, "visible", false)
        }

        // However the popup closed, the next showing starts with the plain question.
        function test_nextShowingStartsAfresh_data() {
            return [ { tag: "close mark", how: "mark" }, { tag: "Escape", how: "escape" },
                     { tag: "closePopup()", how: "call" } ]
        }

        function test_nextShowingStartsAfresh(data) {
            var popup = openPopup()
            var spy = spyOn(popup, "buttonClicked")
            mouseClick(part(popup, "voteBadButton"))
            part(popup, "voteMessageArea").edit.text = "draft"
            if (data.how === "mark")
                mouseClick(part(popup, "btnVoteClose"))
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else
                popup.closePopup()
            tryCompare(popup, "visible", false)
            compare(spy.count, 0)
            popup.open()
            tryCompare(popup, "opened", true)
            compare(part(popup, "voteMessageColumn").visible, false)
            compare(part(popup, "voteMessageArea").edit.text, "")
            compare(part(popup, "voteBadButton").lockState, false)
        }

        function test_votingButtonLook_data() {
            return [
                { tag: "good", good: true, colour: "#81b000", glyph: Glyph.thumbsUp, text: "Good" },
                { tag: "bad", good: false, colour: "#d0413f", glyph: Glyph.thumbsDown, text: "Bad" }
            ]
        }

        function test_votingButtonLook(data) {
            var button = createTemporaryObject(votingButton, root, { goodButton: data.good })
            compare(button.width, 150)
            compare(button.height, UI.widgetHeight)
            compare(button.background.radius, UI.widgetRadius)
            verify(Qt.colorEqual(button.background.border.color, data.colour))
            verify(Qt.colorEqual(button.background.color, "transparent"))
            var row = button.contentItem.children[0]
            compare(row.children[0].text, data.glyph)
            compare(row.children[0].font.family, FontFactory.awesomeSolid.name)
            compare(row.children[1].text, data.text)
            compare(row.children[1].font.pixelSize, 14)
            verify(Qt.colorEqual(row.children[1].color, data.colour))

            mouseMove(button, 20, 20)
            tryVerify(function () { return Qt.colorEqual(button.background.color, data.colour) })
            verify(Qt.colorEqual(row.children[0].color, "white"))
            verify(Qt.colorEqual(row.children[1].color, "white"))
            mouseMove(root, root.width - 5, root.height - 5)
            tryVerify(function () { return Qt.colorEqual(button.background.color, "transparent") })
            verify(Qt.colorEqual(row.children[1].color, data.colour))
        }

        function test_lockedButtonIgnoresHoverAndClick() {
            var button = createTemporaryObject(votingButton, root, { lockState: true })
            var spy = spyOn(button, "clicked")
            mouseMove(button, 20, 20)
            mouseClick(button)
            compare(spy.count, 0)
            verify(Qt.colorEqual(button.background.color, "transparent"))
            button.reset()
            compare(button.lockState, false)
            mouseMove(root, root.width - 5, root.height - 5)
            mouseMove(button, 30, 20)
            tryVerify(function () { return Qt.colorEqual(button.background.color, "#81b000") })
            mouseClick(button)
            compare(spy.count, 1)
        }

        function test_screenshots() {
            var popup = openPopup()
            Screenshots.save(this, root, "popup-voting")
            mouseClick(part(popup, "voteBadButton"))
            part(popup, "voteMessageArea").edit.text = "The connection dropped twice an hour."
            Screenshots.save(this, root, "popup-voting-bad")
        }
    }
}
