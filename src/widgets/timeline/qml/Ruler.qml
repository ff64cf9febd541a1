import QtQuick 2.7

Rectangle {
    id: rulerTop
    height: 30
    color: '#232323'
    property int majorTick: 8
    property int minorTick: 4
    property color tickColor: Qt.rgba(1.0, 1.0, 1.0, 0.35)

    function recount() {
        tickRepeater.model = 0
        tickRepeater.model = TimeRuler.tickCount(width)
    }
    onWidthChanged: recount()
    Component.onCompleted: recount()
    Connections {
        target: TimelineModel
        function onTickIntervalChanged() { rulerTop.recount() }
    }

    Repeater {
        id: tickRepeater
        model: 0
        Item {
            x: TimeRuler.getTickPosition(index)
            y: 0
            width: 1
            height: rulerTop.height
            Rectangle {
                id: tick
                anchors.bottom: parent.bottom
                width: 1
                height: index % 3 === 0 ? rulerTop.majorTick : rulerTop.minorTick
                color: rulerTop.tickColor
            }
            Repeater {
                model: 4
                Rectangle {
                    x: TimeRuler.getSubTickPosition(index + 1)
                    anchors.bottom: parent.bottom
                    width: 1
                    height: 2
                    color: rulerTop.tickColor
                }
            }
            Text {
                visible: index % 3 === 0
                anchors.horizontalCenter: tick.horizontalCenter
                anchors.bottom: tick.top
                anchors.bottomMargin: 2
                text: visible ? TimelineModel.tickTimeCode(index / TimeRuler.tickTimeFactor) : ""
                font.pointSize: 8
                font.family: "Microsoft Yahei"
                color: 'white'
            }
        }
    }
}
