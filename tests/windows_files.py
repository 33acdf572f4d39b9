#!/usr/bin/env python3
"""Reads back what the Windows downloads carry, one "key=value" line per fact.

    windows_files.py shortcut FILE.lnk   the shortcut's target, start folder and icon
    windows_files.py version FILE.res    a version resource (as wrestool -x writes it):
                                         the four numbers and the string table
"""
import struct
import sys

# Shell link (.lnk): a fixed header, then the parts its flags announce, in this order.
HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
STRING_FLAGS = [(0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                (0x20, "arguments"), (0x40, "icon")]


def read_shortcut(data):
    if data[:4] != b"L\0\0\0":
        raise ValueError("not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    pos = 0x4C
    facts = {}
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, pos)
        pos += 2 + size
    if flags & HAS_LINK_INFO:
        size, header, _, volume, base = struct.unpack_from("<IIIII", data, pos)
        if volume:  # a file on a local volume: its full path, in the ANSI code page
            end = data.index(b"\0", pos + base)
            facts["target"] = data[pos + base:end].decode("cp1252", errors="replace")
        pos += size
    unit = 2 if flags & IS_UNICODE else 1
    for flag, key in STRING_FLAGS:
        if flags & flag:
            count, = struct.unpack_from("<H", data, pos)
            raw = data[pos + 2:pos + 2 + count * unit]
            facts[key] = raw.decode("utf-16-le" if unit == 2 else "cp1252").rstrip("\0")
            pos += 2 + count * unit
    return facts


# Version resource: nested blocks of (length, value length, type, key, value, children),
# each key and value aligned to four bytes.
def align4(pos):
    return (pos + 3) & ~3


def read_block(data, pos):
    length, value_length, is_text = struct.unpack_from("<HHH", data, pos)
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_pos = align4(key_end + 2)
    value_size = value_length * 2 if is_text else value_length
    value = data[value_pos:value_pos + value_size]
    children = []
    child = align4(value_pos + value_size)
    while child < pos + length:
        block = read_block(data, child)
        children.append(block)
        child = align4(child + block[3])
    return key, value, children, length


def read_version(data):
    key, value, children, _ = read_block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("not a version resource")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value)
    if signature != 0xFEEF04BD:
        raise ValueError("no fixed file information")
    number = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    facts = {"file_version": number(file_ms, file_ls),
             "product_version": number(product_ms, product_ls)}
    for child_key, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, strings, _ in tables:
            for name, text, _, _ in strings:
                facts[name] = text.decode("utf-16-le").rstrip("\0")
    return facts


def main():
    kind, path = sys.argv[1:3]
    with open(path, "rb") as f:
        data = f.read()
    facts = read_shortcut(data) if kind == "shortcut" else read_version(data)
    for key, value in facts.items():
        print(f"{key}={value}")


if __name__ == "__main__":
    main()
