// The configuration a resource value applies to (Android's ResTable_config):
// locale, screen, density, night mode, SDK level and the rest, and its name
// as aapt writes it after a resource folder's type ("en-rGB", "b+sr+Latn",
// "night-xhdpi-v21"); empty for the default configuration.
#pragma once

#include "base/ByteReader.h"

#include <cstdint>
#include <string>

namespace corvane {

struct ResourceConfig {
    uint16_t mcc = 0;
    uint16_t mnc = 0;
    char language[2] = {};
    char region[2] = {};
    uint8_t orientation = 0;
    uint8_t touchscreen = 0;
    uint16_t density = 0;
    uint8_t keyboard = 0;
    uint8_t navigation = 0;
    uint8_t inputFlags = 0;
    uint8_t grammaticalGender = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint16_t sdkVersion = 0;
    uint16_t minorVersion = 0;
    uint8_t screenLayout = 0;
    uint8_t uiMode = 0;
    uint16_t smallestScreenWidthDp = 0;
    uint16_t screenWidthDp = 0;
    uint16_t screenHeightDp = 0;
    char script[4] = {};
    char variant[8] = {};
    uint8_t screenLayout2 = 0;
    uint8_t colorMode = 0;
    bool scriptWasComputed = false;
    char numberingSystem[8] = {};

    // The configuration at at in bytes: its first four bytes give its size,
    // of which only the fields known here are read; a size past the end of
    // bytes or too small for its own size field reads as the default.
    static ResourceConfig Read(ByteView bytes, size_t at, bool& damaged);
    std::string Name() const;
};

// aapt's label for a configuration: its name, or "(default)".
std::string ConfigLabel(const std::string& name);

} // namespace corvane
