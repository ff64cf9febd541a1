import QtQuick 2.7
import QtQuick.Controls 2.3

Rectangle {
    id: rootNode
    objectName: model.name
    readonly property int pointWidth: 8
    readonly property int padding: 45
    readonly property int kPoint: 0
    readonly property int kLine: 1
    readonly property int kPointSubstitute: 2
    readonly property int kLineSubstitute: 3
    readonly property bool isPoint: model.type === kPoint || model.type === kPointSubstitute
    property bool dragged: false
    property int dragPos: 0

    function place() {
        x = isPoint ? model.start - pointWidth / 2 : model.start + pointWidth / 2
        width = isPoint ? pointWidth : model.end - model.start - pointWidth
    }
    y: isPoint ? padding : padding + 3
    height: model.height
    color: model.color
    radius: model.radius
    Component.onCompleted: place()
    Connections {
        target: TimelineModel
        function onTickIntervalChanged() { rootNode.place() }
    }

    function clampedPos(mouseX) {
        var pos = mouseX + x - pointWidth / 2
        return Math.min(Math.max(pos, KeyFrameModel.getLeftBoundary(model.name)),
                        KeyFrameModel.getRightBoundary(model.name))
    }

    Keys.onPressed: {
        if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
            root.deleteKeyFrame()
            event.accepted = true
        }
    }

    Timer {
        id: followTimer
        interval: 300
        repeat: false
        onTriggered: TimelineQuickWidget.position = rootNode.dragPos
    }

    ToolTip {
        id: timeTip
        visible: false
    }

    MouseArea {
        anchors.fill: parent
        enabled: rootNode.isPoint || model.type === rootNode.kLine
        acceptedButtons: rootNode.isPoint ? (Qt.LeftButton | Qt.RightButton) : Qt.LeftButton
        cursorShape: rootNode.isPoint ? Qt.ArrowCursor : Qt.PointingHandCursor
        preventStealing: true
        property real pressX: 0
        onPressed: {
            pressX = mouse.x
            rootNode.dragged = false
        }
        onPositionChanged: {
            // A drag from the system's drag distance on; a hand that
            // trembles a pixel on a click only selects.
            if (!rootNode.isPoint || !(mouse.buttons & Qt.LeftButton)
                    || (!rootNode.dragged && Math.abs(mouse.x - pressX) < Qt.styleHints.startDragDistance))
                return
            rootNode.dragged = true
            var pos = rootNode.clampedPos(mouse.x)
            rootNode.dragPos = pos
            timeTip.x = pos - rootNode.x
            timeTip.text = "Time: %1 ".arg((TimeRuler.pixel2Millisecond(pos) / 1000).toFixed(1))
            timeTip.visible = true
            KeyFrameModel.moveKeyFrame(model.name, pos)
            followTimer.restart()
        }
        onClicked: {
            if (rootNode.isPoint && mouse.button === Qt.RightButton) {
                KeyFrameModel.setSelected(model.name)
                rootNode.forceActiveFocus()
                keyFrameMenu.popup()
                return
            }
            if (rootNode.isPoint)
                return
            if (mouse.modifiers === Qt.ControlModifier)
                KeyFrameModel.addSelected(model.name)
            else if (mouse.modifiers === Qt.ShiftModifier)
                KeyFrameModel.selectSection(model.name)
            else {
                KeyFrameModel.setSelected(model.name)
                rootNode.forceActiveFocus()
            }
        }
        onReleased: {
            if (!rootNode.isPoint || mouse.button !== Qt.LeftButton)
                return
            if (mouse.modifiers === Qt.ControlModifier) {
                KeyFrameModel.addSelected(model.name)
            } else if (mouse.modifiers === Qt.ShiftModifier) {
                KeyFrameModel.selectSection(model.name)
            } else if (rootNode.dragged) {
                var pos = rootNode.clampedPos(mouse.x)
                timeTip.visible = false
                followTimer.stop()
                rootNode.dragged = false
                KeyFrameModel.endMoveKeyFrame(model.name, pos)
            } else {
                KeyFrameModel.setSelected(model.name)
                rootNode.forceActiveFocus()
            }
        }
    }

    Menu {
        id: keyFrameMenu
        objectName: "key_frame_menu"
        height: KeyFrameModel.singleSelected ? 50 : 25
        onClosed: tracksScrollView.forceActiveFocus()
        MenuItem {
            objectName: "copy_item"
            text: "Copy"
            height: visible ? 25 : 0
            visible: KeyFrameModel.singleSelected
            font.pointSize: 8
            font.family: "Microsoft Yahei"
            onTriggered: KeyFrameModel.copyKeyframe(model.name)
        }
        MenuItem {
            objectName: "delete_item"
            text: "Delete"
            height: 25
            font.pointSize: 8
            font.family: "Microsoft Yahei"
            onTriggered: KeyFrameModel.deleteSelected()
        }
    }
}
