import QtQuick 2.7
import QtQml.Models 2.1

Rectangle {
    id: trackRoot
    objectName: "track"
    color: "transparent"
    property alias model: clipDelegates.model
    property alias rootIndex: clipDelegates.rootIndex
    property bool isCurrentTrack: false
    property int selection: 0
    signal clipClicked(var clip, var track)

    DelegateModel {
        id: clipDelegates
        delegate: Clip {
            name: model.Name
            width: TimelineModel.tracksAreaLength
            height: trackRoot.height
            selected: trackRoot.isCurrentTrack && trackRoot.selection === index
            onClicked: trackRoot.clipClicked(clip, trackRoot)
        }
    }

    Row {
        id: clipRow
        Repeater { model: clipDelegates }
    }

    function placeTrimIn() {
        trimIn.x = TimeRuler.millisecond2PixelFloor(Math.round(TimelineModel.trimIn * 1000)) - 8
    }
    function placeTrimOut() {
        trimOut.x = TimelineModel.trimOut > 0
                ? TimeRuler.millisecond2PixelCeil(Math.round(TimelineModel.trimOut * 1000))
                : trackRoot.width
    }
    function placeTrims() { placeTrimIn(); placeTrimOut() }
    Component.onCompleted: placeTrims()
    onWidthChanged: placeTrimOut()
    Connections {
        target: TimelineModel
        function onTrimInChanged() { trackRoot.placeTrimIn() }
        function onTrimOutChanged() { trackRoot.placeTrimOut() }
        function onTickIntervalChanged() { trackRoot.placeTrims() }
    }
    Connections {
        target: TimeRuler
        function onTickCntPerSecChanged() { trackRoot.placeTrims() }
    }

    Item {
        id: trimmer
        anchors.fill: parent
        visible: trackRoot.width > 0

        Rectangle {
            id: trimContentsCover
            objectName: "trim_cover"
            x: trimIn.x + 8 - 2
            width: Math.max(trimOut.x - trimIn.x - 8 + 4, 0)
            height: parent.height
            border.width: 2
            border.color: '#ffd200'
            radius: 4
            color: Qt.rgba(1.0, 0.82, 0.0, 0.1)
            antialiasing: false
        }

        Rectangle {
            id: trimIn
            objectName: "trim_in"
            width: 8
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            border.width: 3
            border.color: '#ffd200'
            radius: 2
            Behavior on x { enabled: !trimInArea.drag.active; NumberAnimation { duration: 200; easing.type: Easing.Linear } }
            MouseArea {
                id: trimInArea
                anchors.fill: parent
                cursorShape: Qt.SizeHorCursor
                preventStealing: true
                drag.target: trimIn
                drag.axis: Drag.XAxis
                drag.smoothed: false
                drag.minimumX: -8
                drag.maximumX: trimOut.x - 8
                onReleased: TimelineModel.trimIn = TimeRuler.pixel2Millisecond(trimIn.x + 8) / 1000.0
            }
        }

        Rectangle {
            id: trimOut
            objectName: "trim_out"
            width: 8
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            border.width: 3
            border.color: '#ffd200'
            radius: 2
            Behavior on x { enabled: !trimOutArea.drag.active; NumberAnimation { duration: 200; easing.type: Easing.Linear } }
            MouseArea {
                id: trimOutArea
                anchors.fill: parent
                cursorShape: Qt.SizeHorCursor
                preventStealing: true
                drag.target: trimOut
                drag.axis: Drag.XAxis
                drag.smoothed: false
                drag.minimumX: trimIn.x + 8
                drag.maximumX: trackRoot.width
                onReleased: TimelineModel.trimOut = TimeRuler.pixel2Millisecond(trimOut.x) / 1000.0
            }
        }
    }
}
