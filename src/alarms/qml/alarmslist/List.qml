// The guard console's list of active alarms. One card per alarmed object:
// what happened and when, where the object is and where the alarm was raised,
// the object's state, the nearest online guard units, and the three actions.
//
// Context: alarmModel (the alarm list proxy), brandColorA/B/C, fontSizeNormal.
// A button reaches the program as alarmModel.onRowClicked(row, 0, number)
// (1 block engine, 2 unblock engine, 3 cancel alarm); a guard unit as
// alarmModel.leftClick(row, '{"idDev": id}').
import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../common"

Rectangle {
    id: root
    color: "#F4F5F7"

    readonly property color alarmRed: "#C62828"
    readonly property color mutedText: "#5F6B7A"
    readonly property int baseSize: fontSizeNormal + 2
    readonly property int currentRow: list.currentIndex

    function timeText(seconds) {
        if (!seconds)
            return "—"
        return Qt.formatDateTime(new Date(seconds * 1000), "dd.MM.yyyy hh:mm:ss")
    }

    function distanceText(metres) {
        if (metres === undefined)
            return ""
        return metres < 1000 ? Math.round(metres) + " м" : (metres / 1000).toFixed(1) + " км"
    }

    function closestFirst(guards) {
        if (!guards)
            return []
        return guards.slice().sort(function (a, b) { return a.distance - b.distance })
    }

    // The highlighted row follows the clicks and the program's choices.
    CurrentRow {
        id: currentRow
        view: list
        model: alarmModel
    }

    ListView {
        id: list
        objectName: "alarmsList"
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        spacing: 4
        model: alarmModel
        boundsBehavior: Flickable.StopAtBounds

        delegate: Rectangle {
            id: card
            readonly property var row: jsonObject
            readonly property int rowIndex: index
            readonly property bool isCurrent: rowIndex === root.currentRow
            width: list.width
            height: content.implicitHeight + 12
            radius: 3
            color: isCurrent ? "#FFF3F0" : "white"
            border.width: isCurrent ? 2 : 1
            border.color: isCurrent ? root.alarmRed : "#D5D9E0"

            MouseArea {
                anchors.fill: parent
                onClicked: currentRow.click(card.rowIndex, mouse.modifiers)
            }

            // A red strip: the alarm is active.
            Rectangle {
                width: 6
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 1 }
                color: root.alarmRed
            }

            RowLayout {
                id: content
                anchors { fill: parent; leftMargin: 14; rightMargin: 8; topMargin: 6; bottomMargin: 6 }
                spacing: 12

                // What and when.
                ColumnLayout {
                    Layout.preferredWidth: 230
                    Layout.alignment: Qt.AlignTop
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: row.alarmName || "Тревога"
                        color: root.alarmRed
                        font.bold: true
                        font.pointSize: root.baseSize + 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: "[" + row.tag + "] " + row.name
                        font.bold: true
                        font.pointSize: root.baseSize
                        color: brandColorA
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: "Тревога: " + root.timeText(row.alarmTime)
                        font.pointSize: fontSizeNormal
                        color: root.mutedText
                    }
                    Text {
                        visible: !!row.alarmIntrevalDelay
                        text: "Задержка: " + (row.alarmIntrevalDelay || "")
                        font.pointSize: fontSizeNormal
                        color: root.mutedText
                    }
                    Text {
                        text: "Данные: " + root.timeText(row.devTime)
                        font.pointSize: fontSizeNormal
                        color: root.mutedText
                    }
                }

                // Where, the object's state and the guard units.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 3
                    Text {
                        Layout.fillWidth: true
                        text: "Объект: " + (row.devAddress || "адрес определяется...")
                        font.pointSize: fontSizeNormal
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: !!row.alarmAddress
                        text: "Место тревоги: " + (row.alarmAddress || "")
                        font.pointSize: fontSizeNormal
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        StateBadge { text: (row.devSpeed || 0) + " км/ч"; on: row.devSpeed > 0 }
                        StateBadge { text: "Зажигание"; on: row.devIsIgnition == 1 }
                        StateBadge { text: "Охрана"; on: row.devIsGuard == 1 }
                        StateBadge { text: "Двигатель заблокирован"; on: row.devIsEngineLock == 1; warn: true }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        visible: !!row.guards
                        Text {
                            text: (row.guards && row.guards.length) ? "ГБР:" : "ГБР на связи нет"
                            font.pointSize: fontSizeNormal
                            color: root.mutedText
                        }
                        Repeater {
                            model: root.closestFirst(row.guards).slice(0, 5)
                            delegate: Rectangle {
                                height: guardText.implicitHeight + 4
                                width: guardText.implicitWidth + 10
                                radius: height / 2
                                color: guardArea.containsMouse ? brandColorC : "#E3EAF8"
                                Text {
                                    id: guardText
                                    anchors.centerIn: parent
                                    text: modelData.name + " · " + root.distanceText(modelData.distance)
                                    font.pointSize: fontSizeNormal
                                    color: guardArea.containsMouse ? "white" : brandColorA
                                    textFormat: Text.PlainText
                                }
                                MouseArea {
                                    id: guardArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: alarmModel.leftClick(card.rowIndex, JSON.stringify({ "idDev": modelData.idDev }))
                                }
                            }
                        }
                    }
                }

                // Actions.
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    spacing: 4
                    ActionButton { objectName: "btnLock"; label: "Заблокировать"; fill: root.alarmRed; onActivated: currentRow.click(card.rowIndex, 0, 1) }
                    ActionButton { objectName: "btnUnlock"; label: "Разблокировать"; fill: "#2E7D32"; onActivated: currentRow.click(card.rowIndex, 0, 2) }
                    ActionButton { objectName: "btnCancel"; label: "Отбой тревоги"; fill: brandColorB; onActivated: currentRow.click(card.rowIndex, 0, 3) }
                }
            }
        }
    }

    Text {
        anchors.centerIn: parent
        visible: list.count === 0
        text: "Активных тревог нет"
        color: root.mutedText
        font.pointSize: root.baseSize
    }

    component StateBadge: Rectangle {
        property alias text: label.text
        property bool on: false
        property bool warn: false
        height: label.implicitHeight + 4
        width: label.implicitWidth + 10
        radius: 3
        color: on ? (warn ? "#FDECEA" : "#E8F5E9") : "#EEF0F3"
        Text {
            id: label
            anchors.centerIn: parent
            font.pointSize: fontSizeNormal
            color: parent.on ? (parent.warn ? root.alarmRed : "#2E7D32") : "#9AA3AE"
        }
    }

    component ActionButton: Rectangle {
        property string label
        property color fill
        signal activated()
        width: 130
        height: 26
        radius: 3
        color: area.pressed ? Qt.darker(fill, 1.3) : (area.containsMouse ? Qt.lighter(fill, 1.15) : fill)
        Text {
            anchors.centerIn: parent
            text: parent.label
            color: "white"
            font.bold: true
            font.pointSize: fontSizeNormal
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.activated()
        }
    }
}
