import QtQuick 2.5

// Slide show of what changed in this release. Shown once after an update;
// the window closes through onBtnCloseClicked.
Rectangle {
    id: root
    objectName: "whatsNewRoot"
    width: 320
    height: 480
    color: "white"

    signal onBtnCloseClicked()

    ListModel {
        id: slidesModel
        ListElement { name: "qrc:/whatsnew/1.png" }
        ListElement { name: "qrc:/whatsnew/2.png" }
        ListElement { name: "qrc:/whatsnew/3.png" }
        ListElement { name: "qrc:/whatsnew/4.png" }
        ListElement { name: "qrc:/whatsnew/5.png" }
        ListElement { name: "qrc:/whatsnew/6.png" }
    }

    Timer {
        id: slideTimer
        objectName: "slideTimer"
        interval: 8000
        repeat: true
        running: true
        onTriggered: {
            if (slides.currentIndex < slides.count - 1)
                slides.incrementCurrentIndex()
            if (slides.currentIndex >= slides.count - 1)
                stop()
        }
    }

    Rectangle {
        id: header
        objectName: "header"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: closeButton.left
        height: 30
        color: brandColorA
        border.color: "white"

        Text {
            objectName: "headerText"
            anchors.centerIn: parent
            text: "Что нового в " + brandName + " ?"
            color: "white"
            renderType: Text.NativeRendering
            font.pointSize: fontSizeNormal + 4
        }
    }

    Item {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 30
        height: 30

        Image {
            anchors.centerIn: parent
            source: "qrc:/whatsnew/x-mark.png"
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.onBtnCloseClicked()
        }
    }

    ListView {
        id: slides
        objectName: "slides"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: 0
        flickDeceleration: 20
        cacheBuffer: 20
        model: slidesModel
        delegate: Image {
            width: slides.width
            height: slides.height
            source: name
            fillMode: Image.PreserveAspectFit
        }
    }

    Item {
        id: dotsStrip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 30

        Row {
            anchors.centerIn: parent
            spacing: 20

            Repeater {
                model: slides.count
                Rectangle {
                    objectName: "dot" + index
                    width: 10
                    height: 10
                    radius: 5
                    color: slides.currentIndex === index ? "royalblue" : "white"

                    MouseArea {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            slideTimer.stop()
                            slides.currentIndex = index
                        }
                    }
                }
            }
        }
    }

    Image {
        id: nextArrow
        objectName: "nextArrow"
        anchors.right: parent.right
        anchors.verticalCenter: slides.verticalCenter
        width: 30
        height: 30
        fillMode: Image.Pad
        source: "qrc:/whatsnew/arrow.png"

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                slideTimer.stop()
                if (slides.currentIndex < slides.count - 1)
                    slides.incrementCurrentIndex()
            }
        }
    }

    Image {
        id: previousArrow
        objectName: "previousArrow"
        anchors.left: parent.left
        anchors.verticalCenter: slides.verticalCenter
        width: 30
        height: 30
        fillMode: Image.Pad
        rotation: 180
        source: "qrc:/whatsnew/arrow.png"

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                slideTimer.stop()
                if (slides.currentIndex > 0)
                    slides.decrementCurrentIndex()
            }
        }
    }
}
