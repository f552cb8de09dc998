#pragma once

#include <cstdint>

// Unit of the speed read-outs; the value is what UserData::getSpeed takes.
enum class SpeedUnit : int32_t {
    kmh = 0,
    mph = 1,
};
