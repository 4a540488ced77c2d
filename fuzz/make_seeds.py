#!/usr/bin/env python3
"""Writes the hand-made fuzz seeds under fuzz/seeds/ (the image seeds are copies of test
fixtures). Run from anywhere; the output is deterministic apart from zip timestamps."""
import io
import json
import os
import struct
import zipfile

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'seeds')


def w(path, data):
    if isinstance(data, str):
        data = data.encode()
    path = os.path.join(SEEDS, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


SVGS = {
    'entity.svg': '<?xml version="1.0"?>\n<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n'
                  '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&x;</text></svg>',
    'script.svg': '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><script>alert(1)</script>\n'
                  '  <!-- note -->  <rect width="5" height="5"/></svg>\n',
    'external.svg': '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                    'width="8em" height="4mm"><image xlink:href="/etc/hosts" width="4" height="4"/>'
                    '<use href="other.svg#a"/></svg>',
    'malformed.svg': '<svg width="10" height=10 <g></svg',
    'unicode_space.svg': '\ufeff<svg width="3" height="4">\u3000\u00a0<g>\u2028 </g>\t<!--<!-- x -->--></svg>',
    'percent.svg': '<svg width="100%" height="50%" viewBox="0,0 1e2 -5"><style>rect{fill:red}</style></svg>',
}


def geo(sw, sh, tw, th, x, y, text):
    # Even raw values take the small-number path of the target.
    return b''.join(struct.pack('<i', v << 1) for v in (sw, sh, tw, th, x, y)) + text.encode()


def frame(header, payload=b''):
    h = header.encode()
    return struct.pack('<I', len(h)) + h + struct.pack('<Q', len(payload)) + payload


def zip_bytes(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as zf:
        for name, data, attr, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.create_system = 3
            if attr is not None:
                info.external_attr = attr
            zf.writestr(info, data)
    return buf.getvalue()


def main():
    for folder in ('compress_svg', 'minify_svg'):
        for name, text in SVGS.items():
            w(f'{folder}/{name}', text)

    icon = ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" '
            'width="200" height="100" viewBox="0 0 400 200">\n    <rect x="10" y="10" width="380" '
            'height="180" fill="#2879f6"/>\n</svg>\n')
    w('svg_geometry/crop.bin', geo(200, 100, 50, 40, 10, 20, icon))
    w('svg_geometry/resize_no_viewbox.bin', geo(30, 20, 60, 40, 0, 0,
      '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20">'
      '<rect stroke-width="2" width="30" height="20"/></svg>'))
    w('svg_geometry/upper_case.bin', geo(10, 10, 10, 10, 0, 0,
      "<!-- <svg> --><SVG Width='10' HEIGHT='10' viewbox='1 2 3 4'></SVG>"))
    w('svg_geometry/odd_viewbox.bin', geo(7, 9, 3, 3, 2, 2,
      '<svgx/><svg viewBox=" 0,0 , 1e3 -4 " width="7px">'))

    w('frame_reader/init.bin', frame('{"type":"init","taskId":1}'))
    w('frame_reader/two_frames.bin',
      frame('{"type":"process","taskId":2,"file":{"name":"a.png","mimeType":"image/png"}}',
            b'\x89PNG\r\n\x1a\n') + frame('{"type":"ok","taskId":2,"result":null}'))
    w('frame_reader/cut_in_payload.bin', frame('{}', b'abcdef')[:-3])
    w('frame_reader/header_too_long.bin', struct.pack('<I', (1 << 20) + 1) + b'{}')
    w('frame_reader/payload_claims_3gib.bin',
      struct.pack('<I', 2) + b'{}' + struct.pack('<Q', 3 << 30) + b'xy')

    headers = {
        'process.json': {"type": "process", "taskId": 7,
                         "file": {"name": "photo.jpg", "mimeType": "image/jpeg"},
                         "ops": {"crop": {"enabled": True,
                                          "region": {"x": 1, "y": 2, "width": 30, "height": 40}},
                                 "resize": {"width": "120", "height": None},
                                 "compress": {"enabled": True, "jpgQuality": 70, "gifColors": "128"}},
                         "initialSize": {"width": 120, "height": 80}},
        'reply_ok.json': {"type": "ok", "taskId": 7,
                          "result": {"filename": "photo.jpg", "mimeType": "image/jpeg",
                                     "width": 1e10, "height": -3}},
        'reply_error.json': {"type": "error", "taskId": "7", "message": "压缩引擎崩溃：引擎进程退出"},
        'init.json': {"type": "init", "taskId": 18446744073709551615},
        'odd.json': {"type": "process", "file": {"name": 5}, "ops": [],
                     "initialSize": {"width": 1.5e308, "height": "9"}},
    }
    for name, header in headers.items():
        w(f'protocol/{name}', json.dumps(header, ensure_ascii=False))

    calls = {
        'process.json': {"method": "ProcessImage",
                         "args": [{"name": "a.png", "mimeType": "image/png", "content": "iVBORw0KGgo="},
                                  {"compress": {"enabled": True, "jpgQuality": "80"}},
                                  {"width": 10, "height": 20.5}]},
        'ints.json': {"method": "Int", "args": [3.0]},
        'wide.json': {"method": "Wide", "args": [-9.2233720368547758e18]},
        'blob.json': {"method": "Blob", "args": ["QR=="]},
        'nested.json': {"method": "Nested", "args": [[[1, 2], None, [3.0]]]},
        'file.json': {"method": "File", "args": [{"name": None, "content": "AAEC", "extra": 1}]},
        'main.json': {"method": "OnMain", "args": ["x", 2147483647]},
        'throws.json': {"method": "Throws", "args": ["boom"]},
        'bad_count.json': {"method": "Text", "args": []},
        'no_args.json': {"method": "Flag"},
        'unknown.json': {"method": "Nope", "args": None},
        'list_of_text.json': {"method": "List", "args": [["a", "é", None]]},
        'real.json': {"method": "Real", "args": [1e308]},
    }
    for name, call in calls.items():
        w(f'bridge_args/{name}', json.dumps(call, ensure_ascii=False))

    D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    w('extract_zip/plain.zip', zip_bytes([
        ('mqdz/', b'', 0o40755 << 16, S),
        ('mqdz/mqdz', b'#!/bin/sh\necho hi\n' * 4, 0o100755 << 16, D),
        ('mqdz/readme.txt', b'update', None, S)]))
    w('extract_zip/escapes.zip', zip_bytes([
        ('../evil', b'x', None, S), ('a/../../b', b'y', None, S),
        ('/abs/c', b'z', None, S), ('./d/./e', b'w', None, D)]))
    w('extract_zip/link.zip', zip_bytes([
        ('link', b'/etc/passwd', 0o120777 << 16, S), ('dir/', b'', 0x10, S)]))
    w('extract_zip/file_then_folder.zip', zip_bytes([('x', b'1', None, S), ('x/y', b'2', None, S)]))

    # Two bytes of HTTP status (little-endian), then the body.
    def reply(status, body):
        return struct.pack('<h', status) + body.encode()
    offer = {"hasUpdate": True, "latestVersion": " 26.10.1 ", "forceUpdate": False,
             "changelog": "修复", "downloadUrl": "https://example.invalid/a.zip",
             "sha256": "00" * 32, "publishedAt": "2026", "message": None}
    w('service_reply/offer.bin', reply(200, json.dumps(offer, ensure_ascii=False)))
    w('service_reply/case.bin', reply(200, '{"HASUPDATE":true,"hasupdate":false,"Message":"x"}'))
    w('service_reply/error.bin', reply(404, '{"msg":"  ","error":"设备被禁用","message":"m"}'))
    w('service_reply/wrong_type.bin', reply(400, '{"hasUpdate":"yes"}'))
    w('service_reply/text_body.bin', reply(502, '  Bad Gateway \r\n'))
    w('service_reply/null.bin', reply(200, 'null'))
    w('service_reply/array.bin', reply(200, '[1,2]'))

    states = {
        'good.json': '{\n  "deviceId": "device-0123456789abcdef0123456789abcdef"\n}',
        'blank_id.json': '{"deviceId":"   "}',
        'case.json': '{"DEVICEID":"device-x","extra":[1,2,{}]}',
        'damaged.json': '{"deviceId": "device-',
        'wrong_type.json': '{"deviceId": 12}',
        'empty.json': '',
        'bom.json': '\ufeff{"deviceId":"device-y"}',
    }
    for name, text in states.items():
        w(f'device_state/{name}', text)


if __name__ == '__main__':
    main()
