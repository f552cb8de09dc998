import QtQuick 2.15

// Why a map shows no tiles, written over its middle; hidden while the text is empty.
Rectangle {
    id: box
    property string text: ""

    z: 3
    visible: text.length > 0
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, noticeText.implicitWidth + 32)
    height: noticeText.height + 24
    radius: 6
    color: "#f2ffffff"
    border.color: "#8c8c8c"

    Text {
        id: noticeText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, box.parent.width - 64)
        text: box.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 15
        color: "#2a2a2a"
    }
}
