import QtQuick 2.7

Rectangle {
    property int startTime: 0
    property int endTime: 0
    property alias source: image.source
    color: "transparent"
    Image {
        id: image
        anchors.fill: parent
        fillMode: Image.Tile
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
        cache: false
        asynchronous: false
    }
}
