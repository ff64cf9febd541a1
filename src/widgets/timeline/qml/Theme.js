.pragma library
// Colours and sizes of the timeline's look, kept in one place.
var background = '#232323';
var accent = '#ffd200';
var trackHeight = 72;
var trackPadding = 24;
