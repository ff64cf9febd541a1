#!/usr/bin/python3
"""Converts a TensorFlow.js graph model (a JSON topology with its weights
manifest and binary weight files) into an ONNX model of opset 11 that
OpenCV's dnn module reads.

  tfjs_to_onnx.py MODEL.json OUT.onnx [--cut NODE] [--note TEXT]

The graph may hold the operations of a convolutional detector exported
through ONNX to TensorFlow: Conv2D (NHWC, VALID padding) with its bias Add,
LeakyRelu, Pad and PadV2, MaxPool, ResizeBilinear, ConcatV2, SplitV,
Sigmoid, Reshape, Transpose, Add/AddV2, Identity; every node whose inputs are
all constants (SparseToDense, Where, shape arithmetic) is folded in numpy.
Float16-quantised weights are dequantised to float32.

Each TensorFlow node becomes its ONNX twin in TensorFlow's layout (an NHWC
convolution is a Conv between two transposes); a pass then removes pairs of
transposes that undo each other and folds a constant bias into the
convolution before it, so the result runs in OpenCV's NCHW layout without
layout changes between the layers.

Outputs: the graph's Identity nodes. Score maps [1, N, C] and box maps
[1, N, 4 x bins] of a NanoDet head on an S x S input are named
"scores_<stride>" and "boxes_<stride>" (stride = S / sqrt(N)); other outputs
keep their TensorFlow names. With --cut NODE the model ends at that node
instead (its first output, in the layout TensorFlow gives it), for comparing
a part of the network with a reference.

The model's metadata carries the source's "generatedBy" and "convertedBy"
entries and the note.
"""
import argparse
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 11
NHWC_TO_NCHW = [0, 3, 1, 2]
NCHW_TO_NHWC = [0, 2, 3, 1]


class ConvertError(Exception):
    pass


def tensor_name(ref):
    """A TensorFlow input reference ("node", "node:1", "^node") as a tensor
    name: the first output is the node's name."""
    ref = ref.lstrip("^")
    if ref.endswith(":0"):
        ref = ref[:-2]
    return ref


def read_weights(model_path, manifest):
    folder = os.path.dirname(os.path.abspath(model_path))
    values = {}
    for group in manifest:
        blob = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            shape = [int(s) for s in w["shape"]]
            count = int(np.prod(shape)) if shape else 1
            q = w.get("quantization")
            if q:
                if q.get("dtype") != "float16":
                    raise ConvertError("weight %s: quantisation %s is not handled" % (w["name"], q.get("dtype")))
                raw = np.frombuffer(blob, np.float16, count, offset)
                offset += 2 * count
                arr = raw.astype(np.float32)
            else:
                dtype = {"float32": np.float32, "int32": np.int32}.get(w["dtype"])
                if dtype is None:
                    raise ConvertError("weight %s: type %s is not handled" % (w["name"], w["dtype"]))
                arr = np.frombuffer(blob, dtype, count, offset).copy()
                offset += arr.itemsize * count
            values[w["name"]] = arr.reshape(shape)
        if offset != len(blob):
            raise ConvertError("the weight files hold %d bytes, the manifest %d" % (len(blob), offset))
    return values


def attr_ints(node, key):
    return [int(i) for i in node.get("attr", {}).get(key, {}).get("list", {}).get("i", [])]


def attr_text(node, key):
    import base64

    s = node.get("attr", {}).get(key, {}).get("s")
    return base64.b64decode(s).decode() if s is not None else None


def fold(op, node, args):
    """The value of a node whose inputs are all constants, or None."""
    if op in ("Add", "AddV2"):
        return np.add(args[0], args[1])
    if op == "Identity":
        return args[0]
    if op == "SparseToDense":
        indices, shape, vals, default = args
        out = np.full([int(s) for s in np.atleast_1d(shape)], default, dtype=np.asarray(vals).dtype if np.size(vals) else np.asarray(default).dtype)
        idx = np.asarray(indices).reshape(-1, out.ndim) if out.ndim else np.zeros((0, 0), int)
        vals = np.broadcast_to(np.asarray(vals), (idx.shape[0],))
        for i, v in zip(idx, vals):
            out[tuple(i)] = v
        return out
    if op == "Transpose":
        return np.transpose(args[0], [int(p) for p in args[1]])
    if op == "Reshape":
        return np.reshape(args[0], [int(s) for s in args[1]])
    if op == "ConcatV2":
        return np.concatenate(args[:-1], axis=int(args[-1]))
    if op == "Cast":
        return args[0]
    return None


class Builder:
    def __init__(self):
        self.nodes = []
        self.initialisers = {}
        self.count = 0

    def const(self, value, dtype=None, name=None):
        arr = np.asarray(value, dtype=dtype)
        self.count += 1
        name = name or "const_%d" % self.count
        self.initialisers[name] = arr
        return name

    def add(self, op, inputs, output, **attrs):
        self.nodes.append(helper.make_node(op, inputs, [output] if isinstance(output, str) else output,
                                           name=(output if isinstance(output, str) else output[0]), **attrs))
        return output

    def fresh(self, base):
        self.count += 1
        return "%s__%d" % (base, self.count)


def convert(model_json, weights, cut=None):
    topology = model_json["modelTopology"]
    nodes = topology["node"]
    consts = dict(weights)
    b = Builder()
    graph_inputs = []
    outputs = []
    by_name = {n["name"]: n for n in nodes}
    done = set(consts)
    order = []

    # Nodes in an order where every input comes first.
    def visit(name, stack=()):
        if name in done or name in stack:
            return
        n = by_name.get(name)
        if n is None:
            raise ConvertError("unknown node " + name)
        for ref in n.get("input", []):
            visit(tensor_name(ref).split(":")[0], stack + (name,))
        done.add(name)
        order.append(n)

    for n in nodes:
        visit(n["name"])

    for n in order:
        op, name = n["op"], n["name"]
        refs = [tensor_name(r) for r in n.get("input", []) if not r.startswith("^")]
        if op == "Const":
            if name not in consts:
                raise ConvertError("constant %s has no weights" % name)
            continue
        if op == "Placeholder":
            dims = [int(d["size"]) for d in n["attr"]["shape"]["shape"]["dim"]]
            graph_inputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, dims))
            continue
        if all(r in consts for r in refs):
            value = fold(op, n, [consts[r] for r in refs])
            if value is None:
                raise ConvertError("cannot fold %s (%s)" % (name, op))
            consts[name] = value
            continue
        arg = lambda i: refs[i] if refs[i] not in consts else b.const(consts[refs[i]], name=refs[i])
        if op == "Conv2D":
            if attr_text(n, "padding") != "VALID" or attr_text(n, "data_format") != "NHWC":
                raise ConvertError("%s: only VALID NHWC convolutions are handled" % name)
            strides = attr_ints(n, "strides")[1:3]
            dilations = attr_ints(n, "dilations")[1:3] or [1, 1]
            filt = consts[refs[1]]  # H, W, in, out
            w = b.const(np.ascontiguousarray(np.transpose(filt, (3, 2, 0, 1))), np.float32, refs[1])
            x = b.add("Transpose", [arg(0)], b.fresh(name + "_nchw"), perm=NHWC_TO_NCHW)
            y = b.add("Conv", [x, w], b.fresh(name + "_conv"), kernel_shape=list(filt.shape[:2]),
                      strides=strides, dilations=dilations, pads=[0, 0, 0, 0])
            b.add("Transpose", [y], name, perm=NCHW_TO_NHWC)
        elif op == "MaxPool":
            if attr_text(n, "padding") != "VALID" or attr_text(n, "data_format") != "NHWC":
                raise ConvertError("%s: only VALID NHWC pooling is handled" % name)
            x = b.add("Transpose", [arg(0)], b.fresh(name + "_nchw"), perm=NHWC_TO_NCHW)
            y = b.add("MaxPool", [x], b.fresh(name + "_pool"), kernel_shape=attr_ints(n, "ksize")[1:3],
                      strides=attr_ints(n, "strides")[1:3], pads=[0, 0, 0, 0])
            b.add("Transpose", [y], name, perm=NCHW_TO_NHWC)
        elif op in ("Pad", "PadV2"):
            pads = consts[refs[1]].astype(np.int64)
            value = float(consts[refs[2]]) if op == "PadV2" else 0.0
            onnx_pads = b.const(np.concatenate([pads[:, 0], pads[:, 1]]), np.int64)
            b.add("Pad", [arg(0), onnx_pads, b.const(np.float32(value))], name, mode="constant")
        elif op == "Transpose":
            b.add("Transpose", [arg(0)], name, perm=[int(p) for p in consts[refs[1]]])
        elif op in ("Add", "AddV2"):
            b.add("Add", [arg(0), arg(1)], name)
        elif op == "LeakyRelu":
            b.add("LeakyRelu", [arg(0)], name, alpha=float(n["attr"]["alpha"]["f"]))
        elif op == "Sigmoid":
            b.add("Sigmoid", [arg(0)], name)
        elif op == "ConcatV2":
            b.add("Concat", [arg(i) for i in range(len(refs) - 1)], name, axis=int(consts[refs[-1]]))
        elif op == "SplitV":
            sizes = [int(s) for s in consts[refs[1]]]
            b.add("Split", [arg(0)], [name] + ["%s:%d" % (name, i) for i in range(1, len(sizes))],
                  axis=int(consts[refs[2]]), split=sizes)
        elif op == "Reshape":
            b.add("Reshape", [arg(0), b.const(consts[refs[1]].astype(np.int64), np.int64)], name)
        elif op == "ResizeBilinear":
            a = n.get("attr", {})
            if a.get("align_corners", {}).get("b") or not a.get("half_pixel_centers", {}).get("b"):
                raise ConvertError("%s: only half-pixel-centre resizing is handled" % name)
            hw = [int(s) for s in consts[refs[1]]]
            x = b.add("Transpose", [arg(0)], b.fresh(name + "_nchw"), perm=NHWC_TO_NCHW)
            y = b.fresh(name + "_resize")
            b.add("Resize", [x, b.const(np.zeros(0, np.float32)), b.const(np.zeros(0, np.float32)),
                             b.fresh(name + "_sizes")], y, mode="linear",
                  coordinate_transformation_mode="half_pixel")
            # The sizes input needs the batch and channel extents: set below,
            # once the shapes are known.
            b.nodes[-1].input[3] = b.const(np.array([0, 0] + hw, np.int64), name=b.nodes[-1].input[3])
            b.add("Transpose", [y], name, perm=NCHW_TO_NHWC)
        elif op == "Identity":
            b.add("Identity", [arg(0)], name)
            outputs.append(name)
        else:
            raise ConvertError("%s: operation %s is not handled" % (name, op))
    if cut:
        if cut not in {o for node in b.nodes for o in node.output}:
            raise ConvertError("no node %s to end at" % cut)
        outputs = [cut]
    return b, graph_inputs, outputs


def simplify(b, outputs):
    """Removes Transpose pairs that undo each other and Identity nodes that
    are not outputs, and folds a constant bias Add into the Conv before it."""
    changed = True
    while changed:
        changed = False
        # Nodes no output depends on (the transposes left without readers).
        producer = {o: n for n in b.nodes for o in n.output}
        live, todo = set(), list(outputs)
        while todo:
            n = producer.get(todo.pop())
            if n is not None and id(n) not in live:
                live.add(id(n))
                todo.extend(n.input)
        b.nodes[:] = [n for n in b.nodes if id(n) in live]
        readers = {}
        for n in b.nodes:
            for i in n.input:
                readers.setdefault(i, []).append(n)

        def replace_uses(old, new):
            for n in b.nodes:
                for k, i in enumerate(n.input):
                    if i == old:
                        n.input[k] = new

        for n in list(b.nodes):
            if n.op_type == "Transpose":
                p = producer.get(n.input[0])
                if p is not None and p.op_type == "Transpose":
                    perm_a = list(p.attribute[0].ints)
                    perm_b = list(n.attribute[0].ints)
                    if [perm_a[i] for i in perm_b] == list(range(len(perm_a))) and n.output[0] not in outputs:
                        replace_uses(n.output[0], p.input[0])
                        b.nodes.remove(n)
                        changed = True
                        break
            if n.op_type == "Identity" and n.output[0] not in outputs:
                replace_uses(n.output[0], n.input[0])
                b.nodes.remove(n)
                changed = True
                break
            # Pad (zeros, height and width only) -> Conv: the Conv pads.
            if n.op_type == "Conv" and not any(a.name == "pads" and any(a.ints) for a in n.attribute):
                p = producer.get(n.input[0])
                if p is not None and p.op_type == "Pad" and len(readers.get(p.output[0], [])) == 1 \
                        and p.input[1] in b.initialisers and p.input[2] in b.initialisers \
                        and float(b.initialisers[p.input[2]]) == 0.0:
                    pads = [int(v) for v in b.initialisers[p.input[1]]]
                    if len(pads) == 8 and pads[0] == pads[1] == pads[4] == pads[5] == 0 and min(pads) >= 0:
                        for a in n.attribute:
                            if a.name == "pads":
                                a.ints[:] = [pads[2], pads[3], pads[6], pads[7]]
                        n.input[0] = p.input[0]
                        changed = True
                        break
            # Conv -> Transpose(NCHW->NHWC) -> Add(bias on the last axis):
            # the bias goes into the Conv and the Add becomes the Transpose.
            if n.op_type == "Add":
                t = producer.get(n.input[0])
                bias = n.input[1]
                if (t is not None and t.op_type == "Transpose" and list(t.attribute[0].ints) == NCHW_TO_NHWC
                        and bias in b.initialisers and b.initialisers[bias].ndim == 1
                        and len(readers.get(t.output[0], [])) == 1):
                    c = producer.get(t.input[0])
                    if c is not None and c.op_type == "Conv" and len(c.input) == 2 \
                            and len(readers.get(c.output[0], [])) == 1:
                        c.input.append(bias)
                        t.output[0] = n.output[0]
                        t.name = n.output[0]
                        b.nodes.remove(n)
                        changed = True
                        break
    used = {i for n in b.nodes for i in n.input}
    for k in [k for k in b.initialisers if k not in used]:
        del b.initialisers[k]


def output_names(shapes, outputs, input_side):
    """scores_<stride> / boxes_<stride> for a NanoDet head's maps."""
    names = {}
    for o in outputs:
        s = shapes.get(o)
        if s is not None and len(s) == 3 and s[0] == 1:
            cells = int(round(math.sqrt(s[1])))
            if cells * cells == s[1] and input_side % cells == 0:
                stride = input_side // cells
                kind = "boxes" if s[2] % 4 == 0 and s[2] // 4 in (8, 11, 17) else "scores"
                names[o] = "%s_%d" % (kind, stride)
    if len(set(names.values())) != len(names):
        return {}
    return names


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("model")
    ap.add_argument("out")
    ap.add_argument("--cut")
    ap.add_argument("--note", default="")
    args = ap.parse_args(argv)
    try:
        model_json = json.load(open(args.model))
        weights = read_weights(args.model, model_json["weightsManifest"])
        b, graph_inputs, outputs = convert(model_json, weights, args.cut)
        simplify(b, outputs)
        # Sizes of the Resize nodes: batch and channels from the graph's
        # shapes, found by ONNX's own shape inference.
        # A resize's sizes need the batch and channel extents of its input:
        # ONNX's shape inference finds them, one resize after another (each
        # unknown size stops the inference behind it).
        resizes = [n for n in b.nodes if n.op_type == "Resize"]
        for _ in range(len(resizes) + 1):
            model = build_model(b, graph_inputs, outputs, model_json, args.note)
            shapes = known_shapes(model)
            pending = [n for n in resizes if b.initialisers[n.input[3]][0] == 0]
            if not pending:
                break
            for n in pending:
                src = shapes.get(n.input[0])
                if src is not None:
                    b.initialisers[n.input[3]][:2] = src[:2]
        if pending:
            raise ConvertError("%s: the shape of its input is not known" % pending[0].name)
        side = graph_inputs[0].type.tensor_type.shape.dim[-1].dim_value if graph_inputs else 0
        renames = output_names(shapes, outputs, side) if not args.cut else {}
        for n in b.nodes:
            for k, o in enumerate(n.output):
                if o in renames:
                    n.output[k] = renames[o]
        outputs = [renames.get(o, o) for o in outputs]
        model = build_model(b, graph_inputs, outputs, model_json, args.note)
        model = onnx.shape_inference.infer_shapes(model)
        onnx.checker.check_model(model)
        tmp = args.out + ".part"
        onnx.save(model, tmp)
        os.replace(tmp, args.out)
    except (ConvertError, KeyError, ValueError, OSError) as e:
        print("tfjs_to_onnx: %s" % e, file=sys.stderr)
        return 1
    print("tfjs_to_onnx: %s: %d nodes, outputs %s" % (args.out, len(b.nodes), ", ".join(outputs)))
    return 0


def known_shapes(model):
    inferred = onnx.shape_inference.infer_shapes(model)
    shapes = {}
    for v in list(inferred.graph.value_info) + list(inferred.graph.output) + list(inferred.graph.input):
        dims = [d.dim_value for d in v.type.tensor_type.shape.dim]
        if dims and all(d > 0 for d in dims):
            shapes[v.name] = dims
    return shapes


def build_model(b, graph_inputs, outputs, model_json, note):
    inits = [numpy_helper.from_array(np.ascontiguousarray(v), k) for k, v in b.initialisers.items()]
    outs = [helper.make_tensor_value_info(o, TensorProto.FLOAT, None) for o in outputs]
    graph = helper.make_graph(b.nodes, "converted", graph_inputs, outs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="tfjs_to_onnx")
    model.ir_version = 6
    meta = {"generatedBy": model_json.get("generatedBy", ""), "convertedBy": model_json.get("convertedBy", ""),
            "note": note}
    for k, v in meta.items():
        if v:
            e = model.metadata_props.add()
            e.key, e.value = k, str(v)
    return model


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
