import QtQuick 2.7
import QtQml.Models 2.1
import QtQuick.Controls 2.3
import QtGraphicalEffects 1.0
import QtQuick.Window 2.2
import QtQuick.Controls.Styles 1.4
import Atelier.Custom 1.0
import "Timeline.js" as TimelineLogic

Rectangle {
    id: root
    objectName: "root_rect"
    color: '#232323'
    property int currentTrack: 0
    readonly property color selectedTrackColor: Qt.rgba(0.5, 0.5, 0, 0.3)
    readonly property color ateleirYellow: '#232323'
    readonly property int trackPadding: 24
    readonly property int columnSpacing: 32
    signal clipClicked()
    signal cursorDragged()
    signal deleteKeyFrame()

    ScrollView {
        id: tracksScrollView
        objectName: "tracks scroll view"
        focus: true
        width: root.width
        height: root.height
        contentWidth: Math.max(timelineRow.width, root.width)
        contentHeight: Math.max(scrollColumn.height, root.height)
        clip: true
        ScrollBar.horizontal.stepSize: 0.01
        ScrollBar.vertical.policy: ScrollBar.AlwaysOff

        function stepHorizontally(increase) {
            if (increase)
                ScrollBar.horizontal.increase()
            else
                ScrollBar.horizontal.decrease()
        }

        Connections {
            target: TimelineQuickWidget
            function onShouldScrollTimeline(angleDelta, pixelDelta) {
                if (pixelDelta.x !== 0)
                    tracksScrollView.stepHorizontally(pixelDelta.x < 0)
                else
                    tracksScrollView.stepHorizontally(angleDelta <= 0)
            }
        }

        Item {
            id: timelineRow
            objectName: "timelineRow"
            width: scrollColumn.width
            height: scrollColumn.height

            MouseArea {
                id: mouseWheelArea
                objectName: "background_area"
                width: Math.max(timelineRow.width, root.width)
                height: Math.max(timelineRow.height, root.height)
                hoverEnabled: true
                onClicked: {
                    // Where the click is, also when no hover came before it
                    // (the pointer's first move into the scene only enters).
                    CursorPointer.onMousePositionChanged(mouse.x - root.trackPadding)
                    TimelineQuickWidget.position = CursorPointer.cursorPixelPosition
                    var t = CursorPointer.cursorPixelPosition > TimelineModel.tracksAreaLength
                            ? TimeRuler.pixel2Millisecond(TimelineModel.tracksAreaLength)
                            : CursorPointer.cursorTimePosition
                    if (AdjustPlayRateSession) {
                        AdjustPlayRateSession.endAddPlayRateItem(t)
                        AdjustPlayRateSession.deselectPlayRateItem()
                    }
                    SeeklineAreaModel.ChangeSeeklineAreaSelectStatus(t)
                }
                onPositionChanged: {
                    CursorPointer.onMousePositionChanged(mouse.x - root.trackPadding)
                    if (AdjustPlayRateSession)
                        AdjustPlayRateSession.changingItemRange(CursorPointer.cursorTimePosition)
                }
                onExited: {
                    var p = mapToItem(root, mouseX, mouseY)
                    if (p.x > 20 && p.y > 20 && p.x < root.width - 20 && p.y < root.height - 20)
                        return
                    if (AdjustPlayRateSession)
                        AdjustPlayRateSession.escapeChangingItemRange()
                }
            }

            Column {
                id: scrollColumn
                leftPadding: root.trackPadding
                rightPadding: root.trackPadding
                spacing: root.columnSpacing

                Ruler {
                    id: ruler
                    width: Math.max(tracksBackground.width, tracksScrollView.width)
                }

                Column {
                    id: tracksBackground
                    Repeater {
                        id: tracksRepeater
                        model: tracksModel
                    }
                }

                PlayRateTrack {
                    id: play_rate_track
                    model: PlayRateListModel
                    x: 0
                    width: TimelineModel.tracksAreaLength
                    height: 16
                    color: '#232323'
                    visible: PlayRateListModel.visible
                    Connections {
                        target: TimelineModel
                        function onTickIntervalChanged() { play_rate_track.repaint() }
                    }
                    Connections {
                        target: TimeRuler
                        function onTickCntPerSecChanged() { play_rate_track.repaint() }
                    }
                }
            }

            // Above the play head: a drag that starts on a key frame's dot
            // under the play head moves the key frame, not the play head.
            KeyFrameArea {
                id: key_frame_area
                y: tracksBackground.y
                z: 1
            }

            Line {
                id: cursor_pointer
                objectName: "cursor_pointer"
                x: CursorPointer.cursorPixelPosition + root.trackPadding
                width: 1
                height: tracksScrollView.height
                visible: CursorPointer.active && TimelineModel.tracksAreaLength > 0
                color: CursorPointer.status === 0 ? Qt.rgba(0.7, 0.7, 0.7, 1.0) : Qt.rgba(1.0, 0.82, 0.0, 1.0)
            }

            CursorItem {
                id: cursorItem
                objectName: "cursor_item"
                y: 0
                scrollHeight: tracksScrollView.height
                shown: tracksBackground.width > 0
                onCursorDragged: root.cursorDragged()
            }
        }
    }

    DelegateModel {
        id: tracksModel
        model: TimelineModel
        delegate: Track {
            model: TimelineModel
            rootIndex: tracksModel.modelIndex(index)
            color: index === root.currentTrack ? root.ateleirYellow : root.selectedTrackColor
            height: TimelineLogic.trackHeight(index === root.currentTrack)
            width: TimelineModel.tracksAreaLength
            isCurrentTrack: index === root.currentTrack
            onClipClicked: {
                root.currentTrack = index
                selection = clip ? clip.index || 0 : 0
                root.clipClicked()
            }
            onWidthChanged: key_frame_area.width = width
            Connections {
                target: TimelineModel
                function onTracksAreaLengthChanged() { width = TimelineModel.tracksAreaLength }
            }
        }
    }
}
