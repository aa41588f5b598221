import QtQuick 2.15
import QtQuick.Controls 2.15
import "../common"

// The events tree of the chosen period: the whole period, its days, the
// trips and parkings of each day and the events within them. Context
// properties: eventsModel (QmlTreeProxyModel), brandColorA/B, fontSizeNormal.
Rectangle {
    id: root
    color: "white"

    function pad(n) { return n < 10 ? "0" + n : "" + n; }

    function dateOf(seconds) { return new Date(Number(seconds) * 1000); }

    function timeText(seconds, withSeconds) {
        if (!Number(seconds))
            return "";
        return Qt.formatDateTime(dateOf(seconds), withSeconds ? "hh:mm:ss" : "hh:mm");
    }

    function km(value) {
        var n = Number(value);
        if (!isFinite(n) || n <= 0)
            return "";
        return (n < 10 ? n.toFixed(1) : Math.round(n)) + " км";
    }

    function indentOf(type) {
        switch (type) {
        case "header": return 0;
        case "slice": return 1;
        case "subSlice": return 2;
        default: return 3;
        }
    }

    function title(json) {
        switch (json.type) {
        case "header":
            return json.name;
        case "slice":
            // Week days in Russian whatever the machine's language.
            return dateOf(json.timeStart).toLocaleString(Qt.locale("ru_RU"), "dd.MM.yyyy, dddd");
        case "eventCode":
            return json.name && json.name.length ? json.name : "Событие " + json.code;
        default:
            return json.name;
        }
    }

    function details(json) {
        switch (json.type) {
        case "header": {
            var from = dateOf(json.timeStart), to = dateOf(json.timeEnd);
            return Number(json.timeEnd) > Number(json.timeStart)
                ? Qt.formatDateTime(from, "dd.MM hh:mm") + " – " + Qt.formatDateTime(to, "dd.MM hh:mm")
                : "";
        }
        case "slice":
            return km(Number(json.tripEnd) - Number(json.tripStart));
        case "subSlice":
            return timeText(json.timeStart) + " – " + timeText(json.timeEnd)
                + "   " + (json.duration || "")
                + (json.idEvent === 903 ? "" : "   " + km(json.trip));
        case "eventCode":
            return timeText(json.time, true);
        }
        return "";
    }

    // The highlighted row follows the clicks and the program's choices.
    CurrentRow {
        id: currentRow
        view: list
        model: eventsModel
    }

    ListView {
        id: list
        objectName: "eventsList"
        anchors.fill: parent
        clip: true
        model: eventsModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        delegate: Rectangle {
            id: row
            readonly property var json: jsonObject
            readonly property bool parking: json.type === "subSlice" && json.idEvent === 903
            readonly property bool alarm: json.type === "eventCode" && json.isAlarm === 1
            width: ListView.view.width
            height: 22
            color: ListView.isCurrentItem ? "#DCE6F2" : (area.containsMouse ? "#F3F6FA" : "white")

            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: currentRow.click(index, mouse.modifiers, tag)
                onDoubleClicked: eventsModel.onExpandButtonClicked()
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 4 + root.indentOf(row.json.type) * 14
                spacing: 5

                // Open/close mark for rows with children.
                Text {
                    width: 10
                    text: hasChildren ? (collapsed ? "▸" : "▾") : ""
                    color: brandColorA
                    font.pointSize: fontSizeNormal + 1
                    anchors.verticalCenter: parent.verticalCenter
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        enabled: hasChildren
                        onClicked: {
                            currentRow.click(index, 0, tag);
                            eventsModel.onExpandButtonClicked();
                        }
                    }
                }

                // Kind badge: trip, parking or event.
                Rectangle {
                    visible: row.json.type === "subSlice" || row.json.type === "eventCode"
                    width: 14
                    height: 14
                    radius: row.json.type === "eventCode" ? 7 : 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: row.json.type === "eventCode" ? (row.alarm ? "#C62828" : "#9E9E9E")
                                                         : (row.parking ? brandColorB : brandColorA)
                    Text {
                        anchors.centerIn: parent
                        text: row.json.type === "eventCode" ? "!" : (row.parking ? "P" : "►")
                        color: "white"
                        font.bold: true
                        font.pointSize: fontSizeNormal - 1
                    }
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title(row.json)
                    textFormat: Text.PlainText
                    font.pointSize: fontSizeNormal
                    font.bold: row.json.type === "header" || row.json.type === "slice"
                    color: row.alarm ? "#C62828" : "#202020"
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.details(row.json)
                    textFormat: Text.PlainText
                    font.pointSize: fontSizeNormal
                    color: "#6A6A6A"
                }
            }
        }

        Text {
            anchors.centerIn: parent
            visible: list.count === 0
            width: parent.width - 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Выберите объект и период, затем нажмите «Загрузить»"
            font.pointSize: fontSizeNormal
            color: "#909090"
        }
    }
}
