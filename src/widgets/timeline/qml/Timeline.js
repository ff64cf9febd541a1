.pragma library
// Layout helpers of the timeline scene.
function trackHeight(isCurrent) {
    return 72;
}

// The pixel of the seconds value, or fallback when it is not positive.
function trimPixel(ruler, seconds, ceil, fallback) {
    if (seconds <= 0)
        return fallback;
    var ms = Math.round(seconds * 1000);
    return ceil ? ruler.millisecond2PixelCeil(ms) : ruler.millisecond2PixelFloor(ms);
}

// A strip cell's image id: start, end, index, width, height and a random tail.
function thumbnailSource(startTime, endTime, index, width, height) {
    return "image://thumbnail/" + [startTime, endTime, index, width, height, Math.random()].join("_");
}
