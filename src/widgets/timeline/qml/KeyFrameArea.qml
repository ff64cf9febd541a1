import QtQuick 2.7
import QtQml.Models 2.1

Item {
    id: keyFrameArea
    x: 24
    DelegateModel {
        id: keyFrameDelegates
        model: KeyFrameModel
        delegate: Keyframe {}
    }
    Repeater {
        model: keyFrameDelegates
    }
}
