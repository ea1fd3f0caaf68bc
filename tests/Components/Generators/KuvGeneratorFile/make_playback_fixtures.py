#!/usr/bin/python3
"""Writes the small signal files the file playback generator's tests play
(fixtures/playback.ana with its .anp, playback.wav, playback.dtu) and
playback_fixtures.h with the samples each file holds as the determinate array
reader gives them. Rates are powers of two so that the sample times are exact
in single precision. Run from this folder: /usr/bin/python3 make_playback_fixtures.py
"""
import struct
import numpy as np

OUT = "fixtures/"

# Archive: 40 float32 samples (FORMAT f2, DC 0) at 1024 Hz, 0.5 sin of 64 Hz.
ana_rate = 1024
ana = (0.5 * np.sin(2 * np.pi * 64 * np.arange(40) / ana_rate)).astype(np.float32)
anp_lines = ["Воспроизведение COMMENT", "GAIN 1", "ABSVOLT 1", "FRQ  %d" % ana_rate, "TMI 0", "FRL 0",
             "FRH 512", "FORMAT f2", "START  10:00:00.000", "DATE  01.02.2020", "MAXLEVEL 10", "SENSE 1",
             "CONVERT ADC-16", "AMPL 1", "REFER 0", "DC 0"]
with open(OUT + "playback.anp", "wb") as f:
    f.write("".join(l + "\r\n" for l in anp_lines).encode("cp1251"))
with open(OUT + "playback.ana", "wb") as f:
    f.write(ana.astype("<f4").tobytes())

# WAVE: 40 16-bit PCM samples, one channel, 2048 Hz, 0.25 sin of 128 Hz; read back as int / 32768.
wav_rate = 2048
pcm = np.round(0.25 * 32767 * np.sin(2 * np.pi * 128 * np.arange(40) / wav_rate)).astype("<i2")
data = pcm.tobytes()
fmt = struct.pack("<HHIIHH", 1, 1, wav_rate, wav_rate * 2, 2, 16)
riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
with open(OUT + "playback.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)
wav = (pcm.astype(np.float64) / 32768.0).astype(np.float32)

# Table text (UTF-16 with its mark): a header line, then time and value, 20 rows at 512 Hz, a staircase.
dtu_rate = 512
dtu = (np.float32(0.1) * (np.arange(20) % 10) - np.float32(0.45)).astype(np.float32)
rows = ["Время, с\tСигнал, В"] + ["%s\t%s" % (repr(i / dtu_rate), repr(float(v))) for i, v in enumerate(dtu)]
with open(OUT + "playback.dtu", "wb") as f:
    f.write(b"\xff\xfe" + "\r\n".join(rows).encode("utf-16-le") + "\r\n".encode("utf-16-le"))
# What the reader makes of each printed value.
dtu = np.array([np.float32(float(repr(float(v)))) for v in dtu], dtype=np.float32)


def array(name, values):
    body = ",\n    ".join(", ".join("%.9ef" % v for v in values[i:i + 6]) for i in range(0, len(values), 6))
    return "constexpr float %s[] = {\n    %s,\n};\n" % (name, body)


with open("playback_fixtures.h", "w") as f:
    f.write("#pragma once\n// Made by make_playback_fixtures.py: the samples of the files in fixtures/.\n\n")
    f.write("namespace playback_fixtures {\n\n")
    f.write("constexpr double kAnaRate = %d, kWavRate = %d, kDtuRate = %d;\n\n" % (ana_rate, wav_rate, dtu_rate))
    f.write(array("kAna", ana) + "\n" + array("kWav", wav) + "\n" + array("kDtu", dtu))
    f.write("\n} // namespace playback_fixtures\n")
