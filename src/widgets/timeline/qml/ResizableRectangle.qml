import QtQuick 2.7

Rectangle {
    id: resizable
    objectName: "resize_rectangle"
    property int dragable_area: 10
    property int min_left: 0
    property int max_right: width
    property int min_width: 2 * dragable_area
    enabled: false
    signal leftChanged()
    signal rightChanged()
    signal rightClicked(int mouse_x, int mouse_y)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        propagateComposedEvents: true
        onClicked: resizable.rightClicked(mouse.x, mouse.y)
    }

    Item {
        id: left_item
        objectName: "left_item"
        x: 0
        width: resizable.dragable_area
        height: resizable.height
        property bool dragged: false
        MouseArea {
            anchors.fill: parent
            enabled: resizable.enabled
            cursorShape: Qt.SizeHorCursor
            drag.target: left_item
            drag.axis: Drag.XAxis
            drag.smoothed: false
            drag.minimumX: resizable.min_left - resizable.x
            drag.maximumX: resizable.width - resizable.min_width
            preventStealing: true
            onPressed: left_item.dragged = false
            onPositionChanged: {
                if (!pressed || left_item.x === 0)
                    return
                left_item.dragged = true
                resizable.x += left_item.x
                resizable.width -= left_item.x
                left_item.x = 0
                right_item.x = resizable.width - resizable.dragable_area
            }
            onReleased: if (left_item.dragged) resizable.leftChanged()
        }
    }

    Item {
        id: right_item
        objectName: "right_item"
        x: resizable.width - resizable.dragable_area
        width: resizable.dragable_area
        height: resizable.height
        property bool dragged: false
        MouseArea {
            anchors.fill: parent
            enabled: resizable.enabled
            cursorShape: Qt.SizeHorCursor
            drag.target: right_item
            drag.axis: Drag.XAxis
            drag.smoothed: false
            drag.minimumX: resizable.min_width - resizable.dragable_area
            drag.maximumX: resizable.max_right - resizable.x - resizable.dragable_area
            preventStealing: true
            onPressed: right_item.dragged = false
            onPositionChanged: {
                if (!pressed)
                    return
                right_item.dragged = true
                resizable.width = right_item.x - left_item.x + resizable.dragable_area
            }
            onReleased: if (right_item.dragged) resizable.rightChanged()
        }
    }
}
