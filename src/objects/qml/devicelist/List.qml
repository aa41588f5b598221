import QtQuick 2.15
import QtQuick.Controls 2.15
import "../common"

// The objects tree: "Все объекты", the groups with their online counts and
// the objects with a status mark, favourite star and a status line whose
// values deviceTabMessages.deviceStatusMask chooses. Context properties:
// myModel (QmlTreeProxyModel), deviceTabMessages, brandColorA/B/C,
// fontSizeNormal, userDataLocation, isGuardMode.
Rectangle {
    id: root
    objectName: "devicesListRoot"
    color: "white"
    focus: true

    // D/R (and the same keys on a Russian layout) set the marks.
    signal keyPressed(int key)

    readonly property int rootTag: -1234567890
    readonly property int statusMask: deviceTabMessages ? deviceTabMessages.deviceStatusMask : 135
    readonly property string dataUrl: String(userDataLocation).replace(/^file:\/+/, "file:///")

    Keys.onPressed: root.keyPressed(event.key)

    function truthy(v) { return v === true || v === "true" || Number(v) > 0; }

    function num(v) { var n = Number(v); return isFinite(n) ? n : 0; }

    function duration(seconds) {
        var s = Math.max(0, Math.floor(seconds));
        var d = Math.floor(s / 86400), h = Math.floor(s % 86400 / 3600), m = Math.floor(s % 3600 / 60);
        if (d > 0)
            return d + " д " + h + " ч";
        if (h > 0)
            return h + " ч " + m + " мин";
        return m + " мин";
    }

    // One colour says the state: alarm, offline, no position, moving, parked.
    function stateColor(json) {
        if (truthy(json.f_alarm))
            return "#C62828";
        if (truthy(json.f_offline))
            return "#9E9E9E";
        if (!num(json.lat) && !num(json.lon))
            return "#6D4C41";
        return truthy(json.is_moving) ? "#2E7D32" : brandColorC;
    }

    function stateText(json) {
        var now = Date.now() / 1000;
        if (truthy(json.f_offline))
            return num(json.tm_event) ? "нет связи " + duration(now - num(json.tm_event)) : "нет данных";
        if (!num(json.lat) && !num(json.lon))
            return "без координат";
        if (truthy(json.is_moving))
            return "в движении";
        return num(json.tm_move) ? "стоянка " + duration(now - num(json.tm_move)) : "стоянка";
    }

    function sensorValues(json, types, unit) {
        var parts = [];
        var sensors = json.sensors || [];
        for (var i = 0; i < sensors.length; ++i) {
            if (types.indexOf(Number(sensors[i].type)) >= 0 && sensors[i].value !== undefined)
                parts.push(Math.round(num(sensors[i].value)) + unit);
        }
        return parts.join(" ");
    }

    // The values chosen by the status mask, in bit order.
    function statusLine(json) {
        var m = root.statusMask, parts = [];
        if (m & 128)
            parts.push(stateText(json));
        if ((m & 1) && !truthy(json.f_offline))
            parts.push(Math.round(num(json.speed)) + " км/ч");
        if (m & 2) {
            var fuel = sensorValues(json, [1, 10, 11], " л");
            if (fuel.length)
                parts.push("топл. " + fuel);
        }
        if ((m & 4) && json.power !== undefined && json.power !== null)
            parts.push(num(json.power).toFixed(1) + " В");
        if ((m & 8) && num(json.odometer))
            parts.push(Math.round(num(json.odometer)) + " км");
        if ((m & 16) && json.sat !== undefined)
            parts.push("спутн. " + num(json.sat));
        if ((m & 32) && num(json.motometer))
            parts.push(Math.round(num(json.motometer) / 3600) + " м/ч");
        if (m & 64) {
            var temp = sensorValues(json, [5], "°C");
            if (temp.length)
                parts.push(temp);
        }
        return parts.join("  ·  ");
    }

    // The highlighted row follows the clicks and the program's choices.
    CurrentRow {
        id: currentRow
        view: list
        model: myModel
    }

    ListView {
        id: list
        objectName: "devicesList"
        anchors.fill: parent
        clip: true
        model: myModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        // A delegate outlives its row for a moment when a search, a filter or
        // a rebuild removes the row: its roles then read as undefined and
        // it is no longer attached to the view. Every binding below reads
        // the roles through these guarded properties, and the width from
        // the list itself.
        delegate: Rectangle {
            id: row
            readonly property var json: jsonObject ? jsonObject : ({})
            readonly property int tagValue: tag !== undefined ? Number(tag) : 0
            readonly property bool isObject: tagValue > 0
            readonly property bool isRoot: tagValue === root.rootTag
            readonly property bool isParent: hasChildren === true
            readonly property bool isCollapsed: collapsed === true
            width: list.width
            height: isObject ? 38 : 24
            color: ListView.isCurrentItem ? "#DCE6F2" : (area.containsMouse ? "#F3F6FA" : (isObject ? "white" : "#F7F8FA"))
            objectName: "row_" + tag

            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: {
                    root.forceActiveFocus();
                    if (mouse.button === Qt.RightButton) {
                        // Current for the menu it opens, highlighted as a click is.
                        list.currentIndex = index;
                        myModel.onRowRightClicked(index, mouse.modifiers);
                        currentRow.follow();
                    } else {
                        currentRow.click(index, mouse.modifiers, "");
                    }
                }
                onDoubleClicked: {
                    if (row.isParent)
                        myModel.onExpandButtonClicked();
                    else
                        myModel.onRowDoubleClicked(index, mouse.modifiers);
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#ECEEF1"
            }

            // Groups and the root: open mark, name, online / total.
            Row {
                visible: !row.isObject
                anchors.verticalCenter: parent.verticalCenter
                x: 4 + (row.isRoot ? 0 : 12)
                spacing: 5
                width: row.width - x - 8

                Text {
                    width: 10
                    text: row.isParent ? (row.isCollapsed ? "▸" : "▾") : ""
                    color: brandColorA
                    font.pointSize: fontSizeNormal + 1
                    anchors.verticalCenter: parent.verticalCenter
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        enabled: row.isParent
                        onClicked: {
                            currentRow.click(index, 0, "");
                            myModel.onExpandButtonClicked();
                        }
                    }
                }
                Text {
                    id: groupName
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - 10 - counts.width - 10)
                    elide: Text.ElideRight
                    text: row.json.name || ""
                    textFormat: Text.PlainText
                    font.pointSize: fontSizeNormal
                    font.bold: true
                    color: brandColorA
                }
                Text {
                    id: counts
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.json.totalDevices !== undefined
                          ? (num(row.json.onlineDevices) + " / " + num(row.json.totalDevices)) : ""
                    function num(v) { var n = Number(v); return isFinite(n) ? n : 0; }
                    textFormat: Text.PlainText
                    font.pointSize: fontSizeNormal - 1
                    color: "#6A6A6A"
                }
            }

            // Objects: state mark, icon, name with marks, status line, star.
            Item {
                visible: row.isObject
                anchors.fill: parent
                anchors.leftMargin: 22

                Rectangle {
                    id: stateMark
                    objectName: "stateMark"
                    width: 10
                    height: 10
                    radius: 5
                    anchors.verticalCenter: parent.verticalCenter
                    color: row.isObject ? root.stateColor(row.json) : "transparent"
                    border.color: Qt.darker(color, 1.3)
                }

                Image {
                    id: icon
                    x: stateMark.width + 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    source: row.isObject && Number(row.json.id_icon) > 0
                            ? root.dataUrl + "/images/devices/" + Number(row.json.id_icon) + ".png" : ""
                    visible: status === Image.Ready
                }

                Column {
                    x: icon.x + (icon.visible ? icon.width + 4 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    width: star.x - x - 4
                    spacing: 1

                    Row {
                        spacing: 4
                        width: parent.width
                        Text {
                            id: nameText
                            width: Math.min(implicitWidth, parent.width - marks.width - 4)
                            elide: Text.ElideRight
                            text: row.json.name || ""
                            textFormat: Text.PlainText
                            font.pointSize: fontSizeNormal + 1
                            color: root.truthy(row.json.f_offline) ? "#707070" : "#202020"
                        }
                        Text {
                            id: marks
                            anchors.verticalCenter: nameText.verticalCenter
                            textFormat: Text.PlainText
                            font.pointSize: fontSizeNormal - 1
                            color: brandColorB
                            text: (root.truthy(row.json.f_repair) ? " ремонт" : "")
                                  + (root.truthy(row.json.f_downtime) ? " простой" : "")
                                  + (root.truthy(row.json.f_engine_lock) ? " блок." : "")
                                  + (root.truthy(row.json.f_guard) ? " охрана" : "")
                                  + (root.truthy(row.json.f_alarm) ? " ТРЕВОГА" : "")
                        }
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        text: row.isObject ? root.statusLine(row.json) : ""
                        textFormat: Text.PlainText
                        font.pointSize: fontSizeNormal - 1
                        color: "#5A5A5A"
                    }
                }

                Text {
                    id: info
                    objectName: "info"
                    anchors.right: star.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: "ⓘ"
                    color: area.containsMouse || infoArea.containsMouse ? brandColorA : "transparent"
                    font.pointSize: fontSizeNormal + 2
                    MouseArea {
                        id: infoArea
                        anchors.fill: parent
                        anchors.margins: -3
                        hoverEnabled: true
                        onClicked: {
                            currentRow.click(index, 0, "");
                            currentRow.click(index, 0, "info");
                        }
                    }
                }

                Text {
                    id: star
                    objectName: "favorite"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property bool on: root.truthy(row.json.f_favorite)
                    text: on ? "★" : "☆"
                    color: on ? brandColorB : "#B0B0B0"
                    font.pointSize: fontSizeNormal + 4
                    MouseArea {
                        id: starArea
                        objectName: "favoriteArea"
                        anchors.fill: parent
                        anchors.margins: -3
                        onClicked: {
                            // The row becomes current first: the list toggles
                            // the current object.
                            currentRow.click(index, 0, "");
                            currentRow.click(index, 0, "favorite");
                        }
                    }
                }
            }
        }

        Text {
            anchors.centerIn: parent
            visible: list.count === 0
            width: parent.width - 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Нет объектов"
            font.pointSize: fontSizeNormal
            color: "#909090"
        }
    }
}
