import QtQuick 2.7
import Atelier.Timeline 1.0

Item {
    id: cursor_item
    property int scrollHeight: 0
    property bool shown: true
    signal cursorDragged()
    width: playhead.width
    height: playhead.height
    x: (TimelineModel.trimIn > 0 ? TimeRuler.millisecond2PixelFloor(Math.round(TimelineModel.trimIn * 1000)) : 0) + 24 - width / 2

    TimelinePlayhead {
        id: playhead
        objectName: "play_head"
        x: 0
        y: 0
        width: 11
        height: 5 + cursor_item.scrollHeight
        visible: cursor_item.shown
    }

    Connections {
        target: TimelineQuickWidget
        function onUpdateTimelineCursor(pos) { cursor_item.x = pos - cursor_item.width / 2 + 24 }
    }
    Connections {
        target: TimelineModel
        function onTickIntervalChanged() {
            cursor_item.x = TimelineQuickWidget.position - cursor_item.width / 2 + 24
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeAllCursor
        acceptedButtons: Qt.LeftButton
        preventStealing: true
        drag.target: cursor_item
        drag.axis: Drag.XAxis
        drag.smoothed: false
        drag.minimumX: 24 - cursor_item.width / 2
        onPositionChanged: {
            if (pressed) {
                TimelineQuickWidget.position = cursor_item.x + cursor_item.width / 2 - 24
                playhead.color = Qt.rgba(1.0, 0.82, 0.0, 1.0)
            } else {
                playhead.color = Qt.rgba(0.7, 0.7, 0.7, 1.0)
            }
        }
        onEntered: playhead.color = Qt.rgba(0.7, 0.7, 0.7, 1.0)
        onExited: playhead.color = Qt.rgba(0.5, 0.5, 0.5, 1.0)
        onReleased: cursor_item.cursorDragged()
    }
}
