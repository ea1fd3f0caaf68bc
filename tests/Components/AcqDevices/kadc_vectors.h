#pragma once
// Made by make_kadc_vectors.py; do not edit.
#include <cstdint>

namespace kadc_vectors {

struct ClockCase { std::int64_t unix; std::uint32_t word; int day, month, yearField; };
inline constexpr ClockCase kClock[] = {
    {1496707199, 0x17EFB, 5, 6, 37},
    {1582934400, 0x0, 29, 2, 40},
    {1009802096, 0xC8B8, 31, 12, 21},
    {315536523, 0x1083, 1, 1, 0},
};

struct StatusCase { const char* tz; std::uint16_t word; int day, month, yearField; const char* local; };
inline constexpr StatusCase kStatus[] = {
    {"UTC0", 0x8C2F, 5, 6, 37, "2017-06-05 17:33:30"},
    {"Europe/Moscow", 0x8C2F, 5, 6, 37, "2017-06-05 20:33:30"},
    {"America/New_York", 0xBF7D, 31, 12, 39, "2019-12-31 18:59:58"},
    {"America/New_York", 0x1800, 1, 7, 41, "2021-06-30 23:00:00"},
};

struct StartCase { const char* tz; const char* text; std::int64_t seconds; };
inline constexpr StartCase kStart[] = {
    {"Europe/Moscow", "2017-05-01 12:30:00", 1493631000},
    {"Europe/Moscow", "2017-05-01", 1493586000},
    {"America/New_York", "2021-07-01 08:15:30", 1625141730},
    {"America/New_York", "2021-01-15 08:15:30", 1610716530},
};

struct CalibrationCase {
    int type, revision, bits; double gainOrAtten; bool dac;
    double k, b; float reference, measured, offset;
    double factor, additive;
};
inline constexpr CalibrationCase kCalibration[] = {
    {19, 1, 24, 1.0, false, 1.0, 0.002, 1010.0f, 1000.0f, 3.0f, 1.0099999904632568, 0.005},
    {15, 1, 16, 10.0, false, 1.0, 0.002, 1010.0f, 1000.0f, 3.0f, 0.9900990128517151, 0.005},
    {15, 1, 16, 1.0, false, 0.98, -0.01, 1000.0f, 1000.0f, 0.0f, 0.98, -0.01},
    {17, 1, 16, 1.0, false, 1.02, 0.5, 1000.0f, 1000.0f, 2.0f, 1.02, 0.0},
    {14, 1, 32, 100.0, false, 1.5, 0.0, 999.5f, 1001.25f, -1.5f, 1.5026262402534485, -0.0015},
    {15, 2, 16, 0.1, true, 1.0, 0.0, 495.0f, 500.0f, 0.0f, 1.0101009607315063, 0.0},
    {15, 3, 16, 0.1, true, 1.0, 0.0, 495.0f, 500.0f, 0.0f, 0.9900000095367432, 0.0},
    {19, 1, 16, 1.0, true, 0.99, 0.001, 1003.0f, 997.0f, 1.0f, 0.9959578621387482, 0.002},
};

} // namespace kadc_vectors
