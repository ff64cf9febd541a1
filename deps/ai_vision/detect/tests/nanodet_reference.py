#!/usr/bin/python3
"""The first layers of a TensorFlow.js graph model computed in numpy, as a
reference for the ONNX converter: the graph is walked from its input to one
node, each operation in TensorFlow's own terms (NHWC convolutions and
pooling, explicit paddings), in double precision. Nothing here is shared with
the converter: the weights are read from the manifest and binary anew.

  nanodet_reference.py MODEL.json NODE INPUT.bin OUTPUT.bin

INPUT.bin holds the model input's float32 values (in the placeholder's
shape, row by row); OUTPUT.bin gets NODE's first output as float32, row by
row in the layout TensorFlow gives it. The shape is printed.
"""
import json
import os
import sys

import numpy as np


def weights(path, model):
    folder = os.path.dirname(os.path.abspath(path))
    out = {}
    for group in model["weightsManifest"]:
        data = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        at = 0
        for w in group["weights"]:
            shape = [int(s) for s in w["shape"]]
            n = int(np.prod(shape)) if shape else 1
            if w.get("quantization", {}).get("dtype") == "float16":
                v = np.frombuffer(data[at:at + 2 * n], "<f2").astype(np.float64)
                at += 2 * n
            else:
                kind = {"float32": "<f4", "int32": "<i4"}[w["dtype"]]
                v = np.frombuffer(data[at:at + 4 * n], kind)
                at += 4 * n
            out[w["name"]] = v.reshape(shape)
    return out


def conv_nhwc(x, f, stride):
    kh, kw, _, cout = f.shape
    ho = (x.shape[1] - kh) // stride + 1
    wo = (x.shape[2] - kw) // stride + 1
    y = np.zeros((x.shape[0], ho, wo, cout))
    for i in range(kh):
        for j in range(kw):
            patch = x[:, i:i + stride * (ho - 1) + 1:stride, j:j + stride * (wo - 1) + 1:stride, :]
            y += patch @ f[i, j]
    return y


def maxpool_nhwc(x, k, stride):
    ho = (x.shape[1] - k) // stride + 1
    wo = (x.shape[2] - k) // stride + 1
    y = np.full((x.shape[0], ho, wo, x.shape[3]), -np.inf)
    for i in range(k):
        for j in range(k):
            y = np.maximum(y, x[:, i:i + stride * (ho - 1) + 1:stride, j:j + stride * (wo - 1) + 1:stride, :])
    return y


def main(argv):
    model_path, target, input_path, output_path = argv
    model = json.load(open(model_path))
    consts = weights(model_path, model)
    nodes = {n["name"]: n for n in model["modelTopology"]["node"]}
    values = {}

    def ints(n, key):
        return [int(i) for i in n["attr"][key]["list"]["i"]]

    def text(n, key):
        import base64
        return base64.b64decode(n["attr"][key]["s"]).decode()

    def value(ref):
        name = ref.split(":")[0]
        if name in values:
            return values[name]
        if name in consts:
            return consts[name]
        n = nodes[name]
        op = n["op"]
        args = [value(r) for r in n.get("input", []) if not r.startswith("^")]
        if op == "Placeholder":
            dims = [int(d["size"]) for d in n["attr"]["shape"]["shape"]["dim"]]
            v = np.fromfile(input_path, "<f4").astype(np.float64).reshape(dims)
        elif op in ("Pad", "PadV2"):
            fill = float(args[2]) if op == "PadV2" else 0.0
            v = np.pad(args[0], [tuple(int(a) for a in p) for p in args[1]], constant_values=fill)
        elif op == "Transpose":
            v = np.transpose(args[0], [int(p) for p in args[1]])
        elif op == "Conv2D":
            assert text(n, "padding") == "VALID" and text(n, "data_format") == "NHWC"
            s = ints(n, "strides")
            assert s[1] == s[2]
            v = conv_nhwc(args[0], args[1].astype(np.float64), s[1])
        elif op == "MaxPool":
            assert text(n, "padding") == "VALID" and text(n, "data_format") == "NHWC"
            k, s = ints(n, "ksize"), ints(n, "strides")
            v = maxpool_nhwc(args[0], k[1], s[1])
        elif op in ("Add", "AddV2"):
            v = args[0] + args[1]
        elif op == "LeakyRelu":
            a = float(n["attr"]["alpha"]["f"])
            v = np.where(args[0] >= 0, args[0], a * args[0])
        elif op == "ConcatV2":
            v = np.concatenate(args[:-1], axis=int(args[-1]))
        else:
            raise SystemExit("nanodet_reference: %s (%s) is beyond the layers this reference computes" % (name, op))
        values[name] = v
        return v

    out = value(target)
    out.astype("<f4").tofile(output_path)
    print(" ".join(str(d) for d in out.shape))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
