import QtQuick 2.12

// The object dashboard. Everything comes from the context property "dash":
//   dash.item      the object's values, as the objects list keeps them
//   dash.address   its address ("не найден" while it is looked up)
//   dash.dataMask  the groups the operator switched on (context menu)
// Bits: 1 time, 2 address, 4 coordinates, 8 inputs, 16 raw inputs,
// 32 sensors, 64 parking/movement, 128 the status stripe on the left.
Rectangle {
    id: root
    color: "white"

    readonly property var item: dash.item
    readonly property int mask: dash.dataMask

    function shows(bit) {
        return (mask & bit) !== 0
    }
    function dateTime(seconds) {
        if (!seconds || seconds <= 0)
            return "—"
        return Qt.formatDateTime(new Date(seconds * 1000), "dd.MM.yyyy hh:mm:ss")
    }
    // Flags are numbers (0 or 1); some keys hold "true"/"false" texts. Read
    // as the objects list reads them.
    function isTrue(value) {
        return value === true || value === "true" || Number(value) > 0
    }
    function coordinates() {
        if (typeof item.lat !== "number" || typeof item.lon !== "number")
            return "—"
        return item.lat.toFixed(6) + ", " + item.lon.toFixed(6)
    }
    function motion() {
        if (item.is_moving === undefined)
            return "—"
        var since = item.tm_move > 0 ? " с " + dateTime(item.tm_move) : ""
        if (!isTrue(item.is_moving))
            return "Стоянка" + since
        var speed = typeof item.speed === "number" ? ", " + item.speed + " км/ч" : ""
        return "Движение" + since + speed
    }
    function statusColor() {
        if (isTrue(item.f_alarm))
            return "#D32F2F"
        if (isTrue(item.f_offline))
            return "#9E9E9E"
        if (isTrue(item.is_moving))
            return "#2E7D32"
        return "#1565C0"
    }
    function rgb(color) {
        if (!color || color <= 0)
            return "#9E9E9E"
        return "#" + ("000000" + color.toString(16)).slice(-6)
    }
    function sensorValue(sensor) {
        if (sensor.message)
            return sensor.message
        if (typeof sensor.value === "number")
            return String(Math.round(sensor.value * 100) / 100)
        return "—"
    }

    Rectangle {
        id: stripe
        objectName: "statusStripe"
        visible: shows(128)
        width: visible ? 3 : 0
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: statusColor()
    }

    Column {
        id: lines
        anchors.left: stripe.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 4
        anchors.rightMargin: 4

        DashLine {
            objectName: "addressLine"
            visible: shows(2)
            lines: 2
            caption: "Адрес"
            value: dash.address !== "" ? dash.address : "не найден"
        }
        DashLine {
            objectName: "timeLine"
            visible: shows(1)
            caption: "Время"
            value: dateTime(item.tm_event)
        }
        DashLine {
            objectName: "coordinatesLine"
            visible: shows(4)
            caption: "Координаты"
            value: coordinates()
        }
        DashLine {
            objectName: "inputsLine"
            visible: shows(8)
            caption: "Входы"
            value: item.a_inputs ? item.a_inputs : "—"
        }
        DashLine {
            objectName: "inputsRawLine"
            visible: shows(16)
            caption: "Входы (raw)"
            value: item.a_inputs_raw ? item.a_inputs_raw : "—"
        }
        DashLine {
            objectName: "motionLine"
            visible: shows(64)
            caption: "Состояние"
            value: motion()
        }

        ListView {
            id: sensors
            objectName: "sensorsList"
            visible: shows(32)
            width: parent.width
            height: visible ? 120 : 0
            clip: true
            model: item.sensors ? item.sensors : []
            delegate: Item {
                width: sensors.width
                height: 14
                Rectangle {
                    id: dot
                    width: 8
                    height: 8
                    radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: rgb(modelData.color)
                }
                Text {
                    id: sensorName
                    anchors.left: dot.right
                    anchors.leftMargin: 4
                    width: 120
                    text: modelData.name
                    color: "#707070"
                    font.pointSize: fontSizeNormal
                    elide: Text.ElideRight
                }
                Text {
                    anchors.left: sensorName.right
                    anchors.right: parent.right
                    text: sensorValue(modelData)
                    font.pointSize: fontSizeNormal
                    elide: Text.ElideRight
                }
            }
            Text {
                anchors.centerIn: parent
                visible: sensors.count === 0
                text: "Нет датчиков"
                color: "#9E9E9E"
                font.pointSize: fontSizeNormal
            }
        }
    }
}
