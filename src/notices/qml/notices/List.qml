import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../common"

// The open notices, newest first. Context properties: myModel (the notices'
// QmlTreeProxyModel), brandColorA/B/C, fontSizeNormal.
// A click on a notice opens it (button code 1); its cross closes it (code 0).
Rectangle {
    id: root
    color: "white"

    signal clearAll()
    signal restoreAll()
    signal btnLevelFilterClicked(bool checked, int level)
    signal showOnMapClicked(var json)

    // Notice types as the server sends them, with the colour of their mark.
    readonly property var levels: [
        { level: 1, text: "Инфо", color: brandColorC },
        { level: 2, text: "Важные", color: brandColorB },
        { level: 3, text: "Тревоги", color: "#C62828" }
    ]

    function levelColor(type) {
        for (var i = 0; i < levels.length; ++i)
            if (levels[i].level === type)
                return levels[i].color;
        return "#9E9E9E";
    }

    function senderName(json) {
        try {
            var sender = JSON.parse(json.senderData || "{}");
            return sender && sender.name ? String(sender.name) : "";
        } catch (e) {
            return "";
        }
    }

    function hasPlace(json) {
        try {
            var sender = JSON.parse(json.senderData || "{}");
            return !!(sender && sender.lon && sender.lat);
        } catch (e) {
            return false;
        }
    }

    function timeText(json) {
        var seconds = Number(json.time);
        if (!seconds)
            return "";
        return Qt.formatDateTime(new Date(seconds * 1000), "hh:mm dd.MM");
    }

    // The highlighted row follows the clicks and the program's choices.
    CurrentRow {
        id: currentRow
        view: list
        model: myModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 2
            Layout.rightMargin: 2
            spacing: 4

            Repeater {
                model: root.levels
                delegate: Rectangle {
                    id: levelButton
                    property bool checked: false
                    implicitWidth: levelLabel.implicitWidth + 14
                    implicitHeight: levelLabel.implicitHeight + 6
                    radius: 3
                    color: checked ? modelData.color : "white"
                    border.color: modelData.color
                    Text {
                        id: levelLabel
                        anchors.centerIn: parent
                        text: modelData.text
                        textFormat: Text.PlainText
                        font.pointSize: fontSizeNormal
                        color: levelButton.checked ? "white" : modelData.color
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            levelButton.checked = !levelButton.checked;
                            root.btnLevelFilterClicked(levelButton.checked, modelData.level);
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true }

            Text {
                text: "Восстановить"
                font.pointSize: fontSizeNormal
                font.underline: restoreArea.containsMouse
                color: brandColorA
                MouseArea {
                    id: restoreArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.restoreAll()
                }
            }
            Text {
                text: "Закрыть все"
                font.pointSize: fontSizeNormal
                font.underline: clearArea.containsMouse
                color: brandColorA
                MouseArea {
                    id: clearArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.clearAll()
                }
            }
        }

        ListView {
            id: list
            objectName: "noticesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: myModel
            spacing: 1
            ScrollBar.vertical: ScrollBar { }

            delegate: Rectangle {
                id: row
                width: ListView.view.width
                height: content.implicitHeight + 8
                color: ListView.isCurrentItem ? "#E3ECF7" : (rowArea.containsMouse ? "#F4F7FB" : "white")

                readonly property var json: jsonObject

                Rectangle {
                    width: 4
                    height: parent.height
                    color: root.levelColor(row.json.type)
                }

                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        currentRow.click(index, 0, tag);
                        myModel.leftClick(index, 1);
                    }
                }

                ColumnLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: buttons.left
                    anchors.top: parent.top
                    anchors.leftMargin: 10
                    anchors.rightMargin: 4
                    anchors.topMargin: 4
                    spacing: 1

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: row.json.title || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.bold: true
                            font.pointSize: fontSizeNormal
                            color: "#202020"
                        }
                        Text {
                            text: root.timeText(row.json)
                            textFormat: Text.PlainText
                            font.pointSize: fontSizeNormal
                            color: "#707070"
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.json.message || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.pointSize: fontSizeNormal
                        color: "#303030"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: root.senderName(row.json)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: fontSizeNormal
                        color: brandColorA
                    }
                }

                Column {
                    id: buttons
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 3
                    spacing: 2

                    Text {
                        text: "✕"
                        font.pointSize: fontSizeNormal + 1
                        color: closeArea.containsMouse ? "#C62828" : "#808080"
                        anchors.right: parent.right
                        MouseArea {
                            id: closeArea
                            anchors.fill: parent
                            anchors.margins: -3
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                currentRow.click(index, 0, tag);
                                myModel.leftClick(index, 0);
                            }
                        }
                    }
                    Text {
                        visible: root.hasPlace(row.json)
                        text: "На карте"
                        font.pointSize: fontSizeNormal
                        font.underline: mapArea.containsMouse
                        color: brandColorA
                        MouseArea {
                            id: mapArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.showOnMapClicked(JSON.stringify(row.json))
                        }
                    }
                }
            }

            Text {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Нет уведомлений"
                font.pointSize: fontSizeNormal
                color: "#909090"
            }
        }
    }
}
