import QtQuick 2.11
import QtQuick.Controls 2.3

// Plain text unless a label asks for more: much of what the pages show comes from outside (the
// web API's names and addresses, the update repository's version, the settings file), and
// markup there must show as the characters it is, never fetch a picture or draw a link.
// Labels with links of our own set Text.RichText.
Label {
    color: UI.defaultFontColor
    font.family: UI.fontFamily
    font.pixelSize: UI.fontSize
    textFormat: Text.PlainText
}
