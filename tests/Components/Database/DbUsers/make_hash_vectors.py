#!/usr/bin/python3
"""Writes hash_vectors.h: passwords and their stored user hashes, computed with
hashlib as MD5 over the UTF-16LE code units of the password followed by the
fixed salt, written as 32 lower-case hexadecimal digits. Also the plain MD5 of
the password's own UTF-8 bytes, which the stored form must not equal.
Run with /usr/bin/python3; the header is committed with this script.
"""
import hashlib
import os

SALT = "kelpTrainFogLampRiver"

PASSWORDS = [
    "",
    "a",
    "abc",
    "Secret1!",
    "пароль",
    "ПарольСложный9.",
    "O'Brien\"; DROP TABLE users; --",
    "tab\there",
    "\U0001F600smile",        # a character outside the BMP: two code units
    "x" * 200,
    SALT,
]


def stored(pw):
    return hashlib.md5((pw + SALT).encode("utf-16-le")).hexdigest()


def c_literal(s):
    # UTF-16 code units as a u"" literal, \x escapes (closed by a new piece) outside printable ASCII.
    out = []
    data = s.encode("utf-16-le")
    units = [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]
    for u in units:
        ch = chr(u) if u < 0xD800 or u > 0xDFFF else None
        if ch is not None and 0x20 <= u < 0x7F and ch not in "\\\"?":
            out.append(ch)
        else:
            out.append("\\x%04x\" \"" % u)
    return "u\"" + "".join(out) + "\""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lines = [
        "// Written by make_hash_vectors.py (hashlib); do not edit.",
        "#pragma once",
        "",
        "namespace hash_vectors {",
        "",
        "struct Vector {",
        "    const char16_t* password;",
        "    const char* stored;   // MD5 of UTF-16LE(password + salt), lower-case hex",
        "    const char* plainMd5; // MD5 of the password's UTF-8 bytes",
        "};",
        "",
        "inline constexpr Vector kVectors[] = {",
    ]
    for pw in PASSWORDS:
        lines.append("    {%s, \"%s\", \"%s\"}," % (c_literal(pw), stored(pw), hashlib.md5(pw.encode("utf-8")).hexdigest()))
    lines += ["};", "", "} // namespace hash_vectors", ""]
    with open(os.path.join(here, "hash_vectors.h"), "w", encoding="ascii") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
