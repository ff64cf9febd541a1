import QtQuick 2.7
import QtQuick.Controls 2.3
import "Timeline.js" as TimelineLogic

Rectangle {
    id: clipRoot
    objectName: "clip"
    property string name: ''
    property bool selected: false
    property bool inited: false
    property bool dragged: false
    readonly property int imgHeight: height - 4
    readonly property int imgWidth: imgHeight
    signal clicked(var clip)
    focus: true
    color: Qt.rgba(1.0, 0.82, 0.0, 0.05)
    radius: 4
    border.width: 2
    border.color: Qt.rgba(1.0, 0.82, 0.0, 0.2)
    antialiasing: false
    opacity: dragged ? 0.8 : 1.0
    Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.Linear } }
    state: selected ? "selected" : "normal"
    states: [
        State { name: "normal"; PropertyChanges { target: clipRoot; z: 0 } },
        State { name: "selected"; PropertyChanges { target: clipRoot; z: 1 } }
    ]

    function rebuild() {
        if (!inited)
            return
        strip.width = Math.max(TimelineModel.tracksAreaLength - 4, 0)
        cells.model = 0
        cells.model = imgWidth > 0 ? Math.ceil(strip.width / imgWidth) : 0
    }
    onWidthChanged: { rebuild(); SeeklineAreaModel.ResetModel() }
    Connections {
        target: TimelineModel
        function onTickIntervalChanged() { clipRoot.rebuild() }
        function onTracksAreaLengthChanged() { clipRoot.rebuild() }
        function onSwitchThumbnailBackground(on) {
            if (on) {
                clipRoot.inited = true
            } else {
                strip.width = 0
                cells.model = 0
                clipRoot.inited = false
            }
            clipRoot.rebuild()
        }
        function onUpdataThumbnailImage(timeStampMs) {
            for (var i = 0; i < cells.count; ++i) {
                var cell = cells.itemAt(i)
                if (cell && cell.startTime === timeStampMs) {
                    cell.source = ""
                    cell.source = TimelineLogic.thumbnailSource(cell.startTime, cell.endTime, i, cell.width, cell.height)
                }
            }
        }
        function onClearImageSource() {
            for (var i = 0; i < cells.count; ++i) {
                var cell = cells.itemAt(i)
                if (cell)
                    cell.source = ""
            }
        }
    }

    Row {
        id: strip
        objectName: "thumbnail_strip"
        x: 2
        y: 2
        width: 0
        height: clipRoot.imgHeight
        clip: true
        Repeater {
            id: cells
            model: 0
            Thumbnail {
                width: Math.min(clipRoot.imgWidth, clipRoot.imgWidth + strip.width - (index + 1) * clipRoot.imgWidth)
                height: clipRoot.imgHeight
                startTime: TimeRuler.pixel2Millisecond(index * clipRoot.imgWidth)
                endTime: startTime + TimeRuler.pixel2Millisecond(clipRoot.imgWidth)
                Component.onCompleted: source = TimelineLogic.thumbnailSource(startTime, endTime, index, width, height)
            }
        }
    }

    Keys.onPressed: {
        if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
            if (event.key === Qt.Key_Delete)
                console.log("delete key frame ------------------")
            SeeklineAreaModel.DeleteSeletecdSeeklineArea()
            event.accepted = true
        }
    }

    Repeater {
        id: areas
        model: SeeklineAreaModel
        Rectangle {
            id: area
            objectName: "seekline_area_bar"
            property bool areaSelected: model.Selected
            property int trackStatus: model.TrackStatus
            property string areaId: model.AreaId
            property int startTime: model.StartTime
            property int endTime: model.EndTime
            function place() {
                x = TimeRuler.millisecond2PixelFloor(startTime)
                width = TimeRuler.millisecond2PixelFloor(endTime - startTime)
            }
            onStartTimeChanged: place()
            onEndTimeChanged: place()
            Component.onCompleted: place()
            height: clipRoot.height
            color: Qt.rgba(1.0, 0.82, 0.0, 0.5)
            radius: 4
            border.color: Qt.rgba(1.0, 0.82, 0.0, 1.0)
            border.width: areaSelected ? 2 : 1
            Connections {
                target: TimelineModel
                function onTickIntervalChanged() { area.place() }
                function onTracksAreaLengthChanged() { area.place() }
            }
            Connections {
                target: SeeklineAreaModel
                function onUpdateTrackProcess() { if (area.trackStatus === 0) area.place() }
            }
            Connections {
                target: Player
                ignoreUnknownSignals: true
                function onStartSeekline() { if (area.trackStatus === 0) area.place() }
                function onEndSeekline() { area.trackStatus = 1; area.place() }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                propagateComposedEvents: true
                onPressed: {
                    if (mouse.button === Qt.LeftButton && !area.areaSelected)
                        SeeklineAreaModel.SeletecdSeeklineArea(area.areaId)
                    clipRoot.forceActiveFocus()
                    mouse.accepted = mouse.button === Qt.RightButton
                }
                onReleased: {
                    if (mouse.button !== Qt.RightButton)
                        return
                    areaMenu.x = mouse.x
                    areaMenu.y = mouse.y
                    areaMenu.open()
                }
            }
            Menu {
                id: areaMenu
                width: 60
                height: 30
                onClosed: tracksScrollView.forceActiveFocus()
                MenuItem {
                    text: "delete"
                    height: 30
                    onTriggered: SeeklineAreaModel.DeleteSeeklineArea(area.areaId)
                }
            }
        }
    }
}
