import QtQuick 2.12

// One line of the dashboard: a grey caption and its value.
Item {
    id: line
    property string caption
    property string value
    property int lines: 1

    width: parent ? parent.width : 0
    height: visible ? 14 * lines + (lines > 1 ? 7 : 0) : 0

    Text {
        id: captionText
        width: 86
        anchors.top: parent.top
        text: line.caption
        color: "#707070"
        font.pointSize: fontSizeNormal
        elide: Text.ElideRight
    }
    Text {
        anchors.left: captionText.right
        anchors.right: parent.right
        anchors.top: parent.top
        text: line.value
        color: "black"
        font.pointSize: fontSizeNormal
        wrapMode: line.lines > 1 ? Text.WordWrap : Text.NoWrap
        maximumLineCount: line.lines
        elide: Text.ElideRight
    }
}
