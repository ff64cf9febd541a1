#!/usr/bin/python3
"""Writes the small ONNX models (opset 11, known weights) that the vision
library's tests run, each with the numpy result of its own fixture input.

  make_models.py OUTDIR [KIND...]   (kinds: detector, saliency, saliency_gain,
                                    raw_denoiser, reid, hdr_grid,
                                    not_a_detector; default all)

For the detector and saliency kinds K it writes K.onnx, K_input.bin (the
fixture input, float32 in NCHW order), one K_<output>.bin per output (the
numpy result, float32) and K.json (the shapes, and what a frame test expects).

detector: "img" 1x3x416x416 -> "feature0", "feature1", "feature2", a YOLOv3
  head of 3 x (3 + 5) channels on grids of 13, 26 and 52 cells. Each layer is
  an average pool of its cell size and a 1x1 convolution. The objectness of
  layer 0, anchor 0 follows the cell's mean brightness (on above 3/4), every
  other objectness stays off; the box offsets put the box on the cell's
  centre with a side of 32.5 input pixels; "person" wins the classes.
saliency: "image" 1x3x256x512 -> "output" 1x2x256x512: channel 0 is zero,
  channel 1 the pixel's mean brightness less one half, from the input
  normalised with the ImageNet means and deviations.
saliency_gain: the same network with channel 1 twice the mean brightness
  less one (white 1, mid grey 0), so that a white region scores above one
  half (saliency_gain.onnx only).
raw_denoiser: networks of the raw denoiser's shape, "Placeholder" 1x4xHxW ->
  "sub" 1x4xHxW, each a 1x1 convolution without bias, at the full tile size
  1024 x 1520 and at a small one of 64 x 96 (suffix "_small"):
  raw_identity*.onnx (identity weights) and raw_scale*.onnx (channel c times
  RAW_SCALE[c]); raw_denoiser.json lists the sizes and the factors.
reid: "img" 1x3x128x64 -> "feature0" 1x512, the re-identification network's
  shape: an average pool over 32 x 32 cells (a 4 x 2 grid of mean colours),
  flattened, and a fully connected layer of fixed random weights without
  bias, so that features point along the crop's normalised colour layout and
  clearly different colours lie far apart in cosine distance. reid_256.onnx
  is the same with 256 outputs. reid_crop.bin is a 128 x 64 BGR crop (its
  bytes as float32, row by row), reid_features.bin its 512 features in numpy
  through the pre-processing of the model owner (RGB, (v - mean) * normal).
hdr_grid: "lowres_input:0" 1x3x256x256 -> "output_coefficients" 1x6144, the
  neural HDR grid model's shape: an average pool (the mean colour, over
  16 x 16 cells, then over the cells) and
  a dense layer of known weights, so that the grid is affine in the mean
  colour: grid = W mean + b. hdr_grid_weights.bin holds W (6144 x 3, row by
  row), hdr_grid_bias.bin b (6144). hdr_grid_6000.onnx is the same with
  6000 outputs (the first 6000 rows).
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 11

# The person/car/dog anchors, layer 0 to 2: (width, height) per anchor.
ANCHORS = [[58, 188, 119, 254, 238, 326], [19, 56, 36, 98, 87, 96], [6, 12, 13, 24, 39, 37]]
STRIDES = [32, 16, 8]
CLASSES = 3
SIDE = 32.5
IMAGENET_MEAN = np.array([0.485, 0.456, 0.406], np.float32)
IMAGENET_STD = np.array([0.229, 0.224, 0.225], np.float32)


def save_model(nodes, inputs, outputs, initialisers, path):
    graph = helper.make_graph(nodes, os.path.splitext(os.path.basename(path))[0], inputs, outputs, initialisers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="make_models")
    model.ir_version = 6
    onnx.checker.check_model(model)
    onnx.save(model, path)


def write_floats(path, array):
    np.ascontiguousarray(array, dtype=np.float32).tofile(path)


def avg_pool(x, k):
    n, c, h, w = x.shape
    return x.reshape(n, c, h // k, k, w // k, k).mean(axis=(3, 5), dtype=np.float64).astype(np.float32)


def conv1x1(x, weight, bias):
    y = np.einsum("oc,nchw->nohw", weight[:, :, 0, 0].astype(np.float64), x.astype(np.float64))
    return (y + bias.astype(np.float64)[None, :, None, None]).astype(np.float32)


def detector_weights(layer):
    channels = 3 * (CLASSES + 5)
    weight = np.zeros((channels, 3, 1, 1), np.float32)
    bias = np.zeros(channels, np.float32)
    for a in range(3):
        base = a * (CLASSES + 5)
        bias[base + 2] = np.log(SIDE / ANCHORS[layer][2 * a])
        bias[base + 3] = np.log(SIDE / ANCHORS[layer][2 * a + 1])
        if layer == 0 and a == 0:
            weight[base + 4, :, 0, 0] = 40.0 / 3.0
            bias[base + 4] = -30.0
        else:
            bias[base + 4] = -30.0
        bias[base + 5] = 4.0
    return weight, bias


def sigmoid32(x):
    x = np.float32(x)
    return np.float32(1.0) / (np.float32(1.0) + np.exp(-x, dtype=np.float32))


def expected_detection(frame_w, frame_h, cell_col, cell_row):
    """The box that the bright cell gives, decoded as the detector does, in
    single precision, mapped back into the frame."""
    f32 = np.float32
    W = H = 416
    s = f32(W) / f32(frame_w) if f32(frame_w) / f32(W) >= f32(frame_h) / f32(H) else f32(H) / f32(frame_h)
    scaled_w, scaled_h = int(round(frame_w * float(s))), int(round(frame_h * float(s)))
    dx = (f32(W) - f32(scaled_w)) * f32(0.5)
    dy = (f32(H) - f32(scaled_h)) * f32(0.5)
    weight, bias = detector_weights(0)
    grid = 13
    fac = f32(2.0 ** 0 * 0.03125)
    cx = (sigmoid32(bias[0]) + f32(cell_col)) / f32(grid)
    cy = (sigmoid32(bias[1]) + f32(cell_row)) / f32(grid)
    bw = np.exp(bias[2], dtype=np.float32) * f32(ANCHORS[0][0]) * fac / f32(grid)
    bh = np.exp(bias[3], dtype=np.float32) * f32(ANCHORS[0][1]) * fac / f32(grid)
    X, Y = int(f32(W) * cx), int(f32(H) * cy)
    BW, BH = int(f32(W) * bw), int(f32(H) * bh)
    x, y, w, h = X - int(BW / 2), Y - int(BH / 2), BW, BH
    x0 = max((f32(x) - dx) / s, f32(0))
    right = min((f32(x + w) - dx) / s, f32(frame_w - 1))
    y0 = max((f32(y) - dy) / s, f32(0))
    bottom = min((f32(y + h) - dy) / s, f32(frame_h - 1))
    logits = np.array([4.0, 0.0, 0.0], np.float32)
    e = np.exp(logits, dtype=np.float32)
    prob = e[0] / e.sum(dtype=np.float32)
    objectness = sigmoid32(f32(40.0) - f32(30.0))
    # The frame's bright square: every frame pixel that a network pixel of the
    # cell samples, and none that a neighbouring cell samples.
    left_px = int(np.ceil((x + 0.5) / float(s) - 0.5)) - 1
    right_px = int(np.floor((x + w - 1 + 0.5) / float(s) - 0.5)) + 2
    top_px = int(np.ceil((y - float(dy) + 0.5) / float(s) - 0.5)) - 1
    bottom_px = int(np.floor((y + h - 1 - float(dy) + 0.5) / float(s) - 0.5)) + 2
    return {
        "frame": [frame_w, frame_h],
        "square": [left_px, top_px, right_px - left_px + 1, bottom_px - top_px + 1],
        "box": [float(x0), float(y0), float(right - x0), float(bottom - y0)],
        "label": "person",
        "score": float(objectness * prob),
    }


def make_detector(out):
    nodes, inits = [], []
    outputs = []
    for layer, stride in enumerate(STRIDES):
        grid = 416 // stride
        weight, bias = detector_weights(layer)
        inits += [numpy_helper.from_array(weight, f"w{layer}"), numpy_helper.from_array(bias, f"b{layer}")]
        nodes.append(helper.make_node("AveragePool", ["img"], [f"pool{layer}"], name=f"head/pool{layer}",
                                      kernel_shape=[stride, stride], strides=[stride, stride]))
        nodes.append(helper.make_node("Conv", [f"pool{layer}", f"w{layer}", f"b{layer}"], [f"feature{layer}"],
                                      name=f"head/conv{layer}", kernel_shape=[1, 1]))
        outputs.append(helper.make_tensor_value_info(f"feature{layer}", TensorProto.FLOAT,
                                                     [1, 3 * (CLASSES + 5), grid, grid]))
    inputs = [helper.make_tensor_value_info("img", TensorProto.FLOAT, [1, 3, 416, 416])]
    save_model(nodes, inputs, outputs, inits, os.path.join(out, "detector.onnx"))

    rng = np.random.default_rng(7)
    x = rng.random((1, 3, 416, 416), dtype=np.float32)
    x[:, :, 64:96, 128:160] = 1.0  # one bright cell of layer 0 (row 2, column 4)
    write_floats(os.path.join(out, "detector_input.bin"), x)
    shapes = {}
    for layer, stride in enumerate(STRIDES):
        weight, bias = detector_weights(layer)
        y = conv1x1(avg_pool(x, stride), weight, bias)
        write_floats(os.path.join(out, f"detector_feature{layer}.bin"), y)
        shapes[f"feature{layer}"] = list(y.shape)
    info = {"input": {"img": [1, 3, 416, 416]}, "outputs": shapes,
            "frame_test": expected_detection(1920, 960, 6, 6)}
    with open(os.path.join(out, "detector.json"), "w") as f:
        json.dump(info, f, indent=1)


def saliency_weights(gain=1.0):
    weight = np.zeros((2, 3, 1, 1), np.float32)
    bias = np.zeros(2, np.float32)
    weight[1, :, 0, 0] = gain * IMAGENET_STD / 3.0
    bias[1] = gain * (IMAGENET_MEAN.sum() / 3.0 - 0.5)
    return weight, bias


def saliency_network(weight, bias, path):
    inits = [numpy_helper.from_array(weight, "w"), numpy_helper.from_array(bias, "b")]
    nodes = [helper.make_node("Conv", ["image", "w", "b"], ["output"], name="saliency/conv", kernel_shape=[1, 1])]
    inputs = [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 256, 512])]
    outputs = [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 2, 256, 512])]
    save_model(nodes, inputs, outputs, inits, path)


def make_saliency_gain(out):
    weight, bias = saliency_weights(2.0)
    saliency_network(weight, bias, os.path.join(out, "saliency_gain.onnx"))


def make_saliency(out):
    weight, bias = saliency_weights()
    saliency_network(weight, bias, os.path.join(out, "saliency.onnx"))

    rng = np.random.default_rng(11)
    x = rng.standard_normal((1, 3, 256, 512), dtype=np.float32)
    write_floats(os.path.join(out, "saliency_input.bin"), x)
    y = conv1x1(x, weight, bias)
    write_floats(os.path.join(out, "saliency_output.bin"), y)
    info = {"input": {"image": [1, 3, 256, 512]}, "outputs": {"output": list(y.shape)}}
    with open(os.path.join(out, "saliency.json"), "w") as f:
        json.dump(info, f, indent=1)


# Distinct factors, so that a swapped plane or a slip in the de-normalisation
# shows in every channel.
RAW_SCALE = [0.5, 0.75, 1.25, 1.5]
RAW_TILES = {"": (1024, 1520), "_small": (64, 96)}


def make_raw_denoiser(out):
    sizes = {}
    for suffix, (h, w) in RAW_TILES.items():
        for name, weight in (("raw_identity", np.eye(4, dtype=np.float32)),
                             ("raw_scale", np.diag(np.array(RAW_SCALE, np.float32)))):
            inits = [numpy_helper.from_array(weight.reshape(4, 4, 1, 1), "w")]
            nodes = [helper.make_node("Conv", ["Placeholder", "w"], ["sub"], name=f"{name}/conv", kernel_shape=[1, 1])]
            inputs = [helper.make_tensor_value_info("Placeholder", TensorProto.FLOAT, [1, 4, h, w])]
            outputs = [helper.make_tensor_value_info("sub", TensorProto.FLOAT, [1, 4, h, w])]
            save_model(nodes, inputs, outputs, inits, os.path.join(out, f"{name}{suffix}.onnx"))
            sizes[f"{name}{suffix}"] = [1, 4, h, w]
    with open(os.path.join(out, "raw_denoiser.json"), "w") as f:
        json.dump({"shapes": sizes, "scale": RAW_SCALE}, f, indent=1)


REID_MEAN = np.array([123.675, 116.28, 103.53], np.float32)
REID_NORMAL = np.array([1 / 58.395, 1 / 57.12, 1 / 57.375], np.float32)
REID_SHAPE = (128, 64)
REID_CELL = 32


def reid_weights(outputs):
    rng = np.random.default_rng(23)
    cells = 3 * (REID_SHAPE[0] // REID_CELL) * (REID_SHAPE[1] // REID_CELL)
    return rng.standard_normal((outputs, cells)).astype(np.float32)


def reid_network(x, weight):
    pooled = avg_pool(x, REID_CELL).reshape(1, -1)
    return (pooled.astype(np.float64) @ weight.astype(np.float64).T).astype(np.float32)


def make_reid(out):
    h, w = REID_SHAPE
    for name, outputs in (("reid", 512), ("reid_256", 256)):
        weight = reid_weights(outputs)
        inits = [numpy_helper.from_array(weight, "w"), numpy_helper.from_array(np.zeros(outputs, np.float32), "b")]
        nodes = [helper.make_node("AveragePool", ["img"], ["pool"], name=f"{name}/pool",
                                  kernel_shape=[REID_CELL, REID_CELL], strides=[REID_CELL, REID_CELL]),
                 helper.make_node("Flatten", ["pool"], ["flat"], name=f"{name}/flat", axis=1),
                 helper.make_node("Gemm", ["flat", "w", "b"], ["feature0"], name=f"{name}/fc", transB=1)]
        inputs = [helper.make_tensor_value_info("img", TensorProto.FLOAT, [1, 3, h, w])]
        outs = [helper.make_tensor_value_info("feature0", TensorProto.FLOAT, [1, outputs])]
        save_model(nodes, inputs, outs, inits, os.path.join(out, f"{name}.onnx"))
    rng = np.random.default_rng(29)
    crop = rng.integers(0, 256, (h, w, 3)).astype(np.uint8)  # BGR
    write_floats(os.path.join(out, "reid_crop.bin"), crop.astype(np.float32))
    rgb = crop[:, :, ::-1].astype(np.float32)
    x = ((rgb - REID_MEAN) * REID_NORMAL).astype(np.float32).transpose(2, 0, 1)[None]
    write_floats(os.path.join(out, "reid_features.bin"), reid_network(x, reid_weights(512)))
    with open(os.path.join(out, "reid.json"), "w") as f:
        json.dump({"input": {"img": [1, 3, h, w]}, "outputs": {"feature0": [1, 512]}}, f, indent=1)


HDR_GRID_OUTPUTS = 6144


def make_hdr_grid(out):
    rng = np.random.default_rng(31)
    weight = rng.uniform(-1.0, 1.0, (HDR_GRID_OUTPUTS, 3)).astype(np.float32)
    bias = rng.uniform(-0.5, 0.5, HDR_GRID_OUTPUTS).astype(np.float32)
    for name, outputs in (("hdr_grid", HDR_GRID_OUTPUTS), ("hdr_grid_6000", 6000)):
        inits = [numpy_helper.from_array(weight[:outputs], "w"), numpy_helper.from_array(bias[:outputs], "b")]
        # The mean in two stages of 256 values each: a float32 sum over all
        # 65536 pixels at once would drift by about 1e-4.
        nodes = [helper.make_node("AveragePool", ["lowres_input:0"], ["cells"], name=f"{name}/cells",
                                  kernel_shape=[16, 16], strides=[16, 16]),
                 helper.make_node("GlobalAveragePool", ["cells"], ["pool"], name=f"{name}/pool"),
                 helper.make_node("Flatten", ["pool"], ["flat"], name=f"{name}/flat", axis=1),
                 helper.make_node("Gemm", ["flat", "w", "b"], ["output_coefficients"], name=f"{name}/fc", transB=1)]
        inputs = [helper.make_tensor_value_info("lowres_input:0", TensorProto.FLOAT, [1, 3, 256, 256])]
        outs = [helper.make_tensor_value_info("output_coefficients", TensorProto.FLOAT, [1, outputs])]
        save_model(nodes, inputs, outs, inits, os.path.join(out, f"{name}.onnx"))
    write_floats(os.path.join(out, "hdr_grid_weights.bin"), weight)
    write_floats(os.path.join(out, "hdr_grid_bias.bin"), bias)


def make_not_a_detector(out):
    """Networks that open but are no detector: not_a_yolov3.onnx, "img"
    1x3x416x416 -> "out" 1x3x1x1 (a global average pool), and
    not_a_nanodet.onnx, NanoDet's input and six output names, each output a
    1x3x1x1 global average pool of the input."""
    shape = [1, 3, 416, 416]
    pooled = [1, 3, 1, 1]
    save_model([helper.make_node("GlobalAveragePool", ["img"], ["out"])],
               [helper.make_tensor_value_info("img", TensorProto.FLOAT, shape)],
               [helper.make_tensor_value_info("out", TensorProto.FLOAT, pooled)], [],
               os.path.join(out, "not_a_yolov3.onnx"))
    names = ["scores_8", "scores_16", "scores_32", "boxes_8", "boxes_16", "boxes_32"]
    save_model([helper.make_node("GlobalAveragePool", ["input_1"], [n], name=n) for n in names],
               [helper.make_tensor_value_info("input_1", TensorProto.FLOAT, shape)],
               [helper.make_tensor_value_info(n, TensorProto.FLOAT, pooled) for n in names], [],
               os.path.join(out, "not_a_nanodet.onnx"))


KINDS = {"detector": make_detector, "saliency": make_saliency, "saliency_gain": make_saliency_gain,
         "raw_denoiser": make_raw_denoiser, "reid": make_reid, "hdr_grid": make_hdr_grid,
         "not_a_detector": make_not_a_detector}


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(argv) >= 2 else 64
    out = argv[1]
    kinds = argv[2:] or list(KINDS)
    os.makedirs(out, exist_ok=True)
    for kind in kinds:
        if kind not in KINDS:
            print(f"make_models: unknown kind {kind!r} (kinds: {', '.join(KINDS)})", file=sys.stderr)
            return 64
        KINDS[kind](out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
