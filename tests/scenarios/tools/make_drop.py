#!/usr/bin/env python3
"""Builds the data of a pk:DragDrop_DropData line for the scenarios: a dropped
camera or alarm record in the host's binary layout, printed as the bytes token
and the length ("#<hex> <length>").

  make_drop.py CamDataExDrop --source-no 2 --address 10.1.1.9 --device-type 1

Integers are little-endian 32-bit, texts UTF-16LE in fixed slots (a text that
fills its slot gets no NUL). --bytes N cuts or pads the record to N bytes
(padding with 0xab); --length N states another length than the bytes hold.
"""
import argparse
import struct

# kind: (size, address slot, event time slot, device type, login block)
LAYOUTS = {
    "CamDataDrop": (1334, 1128, None, 1330, None),
    "AlarmDataDrop": (432, 230, 64, None, None),
    "CamDataExDrop": (1750, 1128, None, 1330, 1334),
    "AlarmDataExDrop": (848, 230, 64, None, 432),
}
LONG_TEXT = 202
EVENT_TIME = 42


def put_text(record, offset, slot, text):
    data = text.encode("utf-16-le")
    if len(data) > slot:
        raise SystemExit(f"text {text!r} does not fit its slot of {slot} bytes")
    record[offset:offset + len(data)] = data


def put_int(record, offset, value):
    record[offset:offset + 4] = struct.pack("<i", value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=LAYOUTS)
    parser.add_argument("--source-no", type=int, default=0)
    parser.add_argument("--address", default="")
    parser.add_argument("--event-time", default="")
    parser.add_argument("--device-type", type=int, default=0)
    parser.add_argument("--cmd-port", type=int, default=0)
    parser.add_argument("--live-port", type=int, default=0)
    parser.add_argument("--pb-port", type=int, default=0)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--bytes", type=int)
    parser.add_argument("--length", type=int)
    args = parser.parse_args()

    size, address, event_time, device_type, login = LAYOUTS[args.kind]
    record = bytearray(size)
    put_int(record, 0, args.source_no)
    put_text(record, address, LONG_TEXT, args.address)
    if event_time is not None:
        put_text(record, event_time, EVENT_TIME, args.event_time)
    if device_type is not None:
        # Basic camera records carry the field too; only the "Ex" kind reads it.
        put_int(record, device_type, args.device_type)
    if login is not None:
        put_int(record, login, args.cmd_port)
        put_int(record, login + 4, args.live_port)
        put_int(record, login + 8, args.pb_port)
        put_text(record, login + 12, LONG_TEXT, args.user)
        put_text(record, login + 12 + LONG_TEXT, LONG_TEXT, args.password)
    if args.bytes is not None:
        record = record[:args.bytes] + b"\xab" * max(0, args.bytes - len(record))
    length = len(record) if args.length is None else args.length
    print(f"#{record.hex()} {length}")


if __name__ == "__main__":
    main()
