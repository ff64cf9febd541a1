import QtQuick 2.7
import QtQuick.Controls 2.3

Rectangle {
    id: playRateRoot
    objectName: "play_rate_root_rect"
    property var model
    focus: true
    Behavior on width { NumberAnimation { duration: 600 } }

    function repaint() {
        itemRepeater.model = null
        itemRepeater.model = playRateRoot.model
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: {
            CursorPointer.onMousePositionChanged(mouse.x)
            if (AdjustPlayRateSession)
                AdjustPlayRateSession.changingItemRange(CursorPointer.cursorTimePosition)
            playRateRoot.forceActiveFocus()
            mouse.accepted = false
        }
        onPressed: {
            if (AdjustPlayRateSession)
                AdjustPlayRateSession.selectPlayRateItem(mouse.x)
            KeyFrameModel.clearSelected()
            playRateRoot.forceActiveFocus()
        }
    }

    Keys.onPressed: {
        if (!AdjustPlayRateSession)
            return
        if (event.key === Qt.Key_Escape) {
            AdjustPlayRateSession.escapeChangingItemRange()
            event.accepted = true
        } else if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
            AdjustPlayRateSession.deletePlayRateItem()
            event.accepted = true
        }
    }

    Repeater {
        id: itemRepeater
        model: playRateRoot.model
        ResizableRectangle {
            x: model.StartPos
            width: model.EndPos - model.StartPos
            height: 16
            radius: 4
            color: model.Color
            border.width: model.Selected ? 1 : 0
            border.color: Qt.rgba(1.0, 0.82, 0.0, 1.0)
            min_left: model.LeftBoundary
            max_right: model.RightBoundary
            min_width: 20
            enabled: model.Selected
            onLeftChanged: AdjustPlayRateSession.changeLeftRangeOfItem(index, TimeRuler.pixel2Millisecond(x))
            onRightChanged: AdjustPlayRateSession.changeRightRangeOfItem(index, TimeRuler.pixel2Millisecond(x + width))
            onRightClicked: {
                if (!model.Selected)
                    return
                playRateMenu.x = x + mouse_x
                playRateMenu.y = mouse_y
                playRateMenu.open()
            }
            Text {
                anchors.centerIn: parent
                text: model.Text
                color: 'white'
                font.pointSize: 8
            }
        }
    }

    Menu {
        id: playRateMenu
        objectName: "play_rate_menu"
        width: 60
        height: 30
        MenuItem {
            text: "delete"
            height: 30
            onTriggered: AdjustPlayRateSession.deletePlayRateItem()
        }
    }
}
