/*
 * Decodes a stored configuration into fields and turns those fields into a name made of
 * qualifiers. Read() copies the stored bytes into a zero-filled block of fixed size, so that short
 * and long records go through the same field reads. Name() then takes the fields in a fixed order,
 * makes a piece of text of each, and NameBuilder joins the pieces with dashes. Zero stands for a
 * field that is not set, and such a field adds nothing to the name.
 */
#include "apk/ResourceConfig.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

// The size of the largest configuration known here; newer ones are longer.
constexpr size_t kKnownBytes = 64;

// A language or region of three letters is packed into two bytes, five bits
// a letter, the first byte's top bit set; base is 'a' or '0'.
std::string unpacked(const char packed[2], char base)
{
    const uint8_t first = uint8_t(packed[0]);
    const uint8_t second = uint8_t(packed[1]);
    // The letters are stored last one highest. The bytes AD 05 with base 'a': 0x05 & 0x1F is 5,
    // 'f'; the top bits of 05 and the low two of AD make 8, 'i'; (0xAD & 0x7C) >> 2 is 11, 'l', so
    // "fil". With base '0', A4 24 gives "419".
    if (first & 0x80) {
        const char letters[3] = {char(base + (second & 0x1F)), char(base + (((second & 0xE0) >> 5) | ((first & 0x03) << 3))),
                                 char(base + ((first & 0x7C) >> 2))};
        return std::string(letters, 3);
    }
    // Without the top bit the two bytes are the letters themselves, and a zero byte ends the text
    // early.
    std::string text;
    for (int k = 0; k < 2 && packed[k]; ++k)
        text += packed[k];
    return text;
}

// A text that fills its field has no closing zero; find() then returns the field's end and all
// size characters are kept.
std::string fixedText(const char* text, size_t size)
{
    return std::string(text, size_t(std::find(text, text + size, '\0') - text));
}

struct Names {
    uint32_t value;
    const char* name;
};

// The name of value in a list, "" for 0 (not set), or "<what>=<value>" for
// one Android does not name.
std::string named(uint32_t value, std::initializer_list<Names> names, const char* what)
{
    if (value == 0)
        return {};
    for (const Names& known : names) {
        if (known.value == value)
            return known.name;
    }
    return std::string(what) + "=" + std::to_string(value);
}

// Empty parts are dropped before a dash is written, so callers can add a qualifier without first
// testing whether it is set.
class NameBuilder {
public:
    void Add(const std::string& part)
    {
        if (part.empty())
            return;
        if (!text.empty())
            text += '-';
        text += part;
    }
    void AddNumber(const char* prefix, uint32_t value, const char* suffix = "")
    {
        if (value != 0)
            Add(prefix + std::to_string(value) + suffix);
    }
    std::string text;
};

// A density without a name of its own is written in dots per inch.
std::string densityName(uint16_t density)
{
    // With an empty what, an unlisted density comes back as "=420"; the leading '=' tells it from
    // a known name, and it is written as "420dpi".
    const std::string name = named(density, {{120, "ldpi"}, {160, "mdpi"}, {213, "tvdpi"}, {240, "hdpi"},
                                             {320, "xhdpi"}, {480, "xxhdpi"}, {640, "xxxhdpi"},
                                             {0xFFFE, "anydpi"}, {0xFFFF, "nodpi"}},
                                   "");
    return name.empty() || name[0] != '=' ? name : std::to_string(density) + "dpi";
}

} // namespace

ResourceConfig ResourceConfig::Read(ByteView bytes, size_t at, bool& damaged)
{
    ResourceConfig config;
    ByteReader head(bytes, at);
    const uint32_t size = head.u4();
    // failed() is tested first, so that the subtraction is reached only after four bytes were read
    // at at.
    if (head.failed() || size < 4 || size > bytes.size - at) {
        damaged = true;
        return config;
    }
    // Fields beyond the stored size are unset; bytes beyond the known ones are left.
    uint8_t known[kKnownBytes] = {};
    // A record of 28 bytes leaves everything from screenLayout on at zero; of one of 80 bytes the
    // last 16 are ignored.
    std::memcpy(known, bytes.data + at, std::min<size_t>(size, kKnownBytes));
    // Starts behind the size field. Each read moves the reader on, so the reads must stay in the
    // stored order, with the stored widths.
    ByteReader r(known, kKnownBytes, 4);
    config.mcc = r.u2();
    config.mnc = r.u2();
    config.language[0] = char(r.u1()), config.language[1] = char(r.u1());
    config.region[0] = char(r.u1()), config.region[1] = char(r.u1());
    config.orientation = r.u1();
    config.touchscreen = r.u1();
    config.density = r.u2();
    config.keyboard = r.u1();
    config.navigation = r.u1();
    config.inputFlags = r.u1();
    config.grammaticalGender = r.u1();
    config.screenWidth = r.u2();
    config.screenHeight = r.u2();
    config.sdkVersion = r.u2();
    config.minorVersion = r.u2();
    config.screenLayout = r.u1();
    config.uiMode = r.u1();
    config.smallestScreenWidthDp = r.u2();
    config.screenWidthDp = r.u2();
    config.screenHeightDp = r.u2();
    // The reads above end at offset 36; from here on fields are taken at their fixed offsets,
    // which passes over bytes 50 and 51.
    std::memcpy(config.script, known + 36, sizeof config.script);
    std::memcpy(config.variant, known + 40, sizeof config.variant);
    config.screenLayout2 = known[48];
    config.colorMode = known[49];
    config.scriptWasComputed = known[52] != 0;
    std::memcpy(config.numberingSystem, known + 53, sizeof config.numberingSystem);
    return config;
}

namespace {

// A locale without script, variant or numbering system as aapt has always
// written it ("en-rGB"), any other as a BCP 47 tag ("b+sr+Latn").
std::string localeName(const ResourceConfig& config)
{
    // A region without a language gives no locale at all.
    if (!config.language[0])
        return {};
    const std::string language = unpacked(config.language, 'a');
    const std::string region = config.region[0] ? unpacked(config.region, '0') : std::string();
    // A script marked as computed stays out of the name, so it does not force the longer tag form
    // either.
    const std::string script = config.scriptWasComputed ? std::string() : fixedText(config.script, 4);
    const std::string variant = fixedText(config.variant, 8);
    const std::string numbers = fixedText(config.numberingSystem, 8);
    // The short form has no place for a script, variant or numbering system: "es" with region
    // "419" is "es-r419", while adding the script "Latn" gives "b+es+Latn+419".
    if (script.empty() && variant.empty() && numbers.empty())
        return region.empty() ? language : language + "-r" + region;
    std::string tag = "b+" + language;
    for (const std::string& part : {script, region, variant}) {
        if (!part.empty())
            tag += "+" + part;
    }
    if (!numbers.empty())
        tag += "+u+nu+" + numbers;
    return tag;
}

} // namespace

std::string ResourceConfig::Name() const
{
    // The order of the calls is the order of the qualifiers in the name. Language "en", region
    // "US", uiMode 0x21, density 320 and sdkVersion 21 give "en-rUS-night-xhdpi-v21".
    NameBuilder name;
    name.AddNumber("mcc", mcc);
    name.AddNumber("mnc", mnc);
    name.Add(localeName(*this));
    name.Add(named(grammaticalGender, {{1, "neuter"}, {2, "feminine"}, {3, "masculine"}}, "grammaticalGender"));
    // Several qualifiers share one byte. The masked bits are not shifted down, so the lists hold
    // the values in place: screenLayout 0x42 is "ldltr" here and "normal" under the mask 0x0F
    // below.
    name.Add(named(screenLayout & 0xC0, {{0x40, "ldltr"}, {0x80, "ldrtl"}}, "layoutDir"));
    name.AddNumber("sw", smallestScreenWidthDp, "dp");
    name.AddNumber("w", screenWidthDp, "dp");
    name.AddNumber("h", screenHeightDp, "dp");
    name.Add(named(screenLayout & 0x0F, {{1, "small"}, {2, "normal"}, {3, "large"}, {4, "xlarge"}}, "screenLayoutSize"));
    name.Add(named(screenLayout & 0x30, {{0x10, "notlong"}, {0x20, "long"}}, "screenLayoutLong"));
    name.Add(named(screenLayout2 & 0x03, {{1, "notround"}, {2, "round"}}, "screenRound"));
    name.Add(named(colorMode & 0x03, {{1, "nowidecg"}, {2, "widecg"}}, "wideColorGamut"));
    name.Add(named(colorMode & 0x0C, {{0x04, "lowdr"}, {0x08, "highdr"}}, "hdr"));
    name.Add(named(orientation, {{1, "port"}, {2, "land"}, {3, "square"}}, "orientation"));
    // Type 1 is listed with an empty name so that it adds nothing; unlisted, it would appear as
    // "uiModeType=1".
    name.Add(named(uiMode & 0x0F, {{1, ""}, {2, "desk"}, {3, "car"}, {4, "television"}, {5, "appliance"},
                                   {6, "watch"}, {7, "vrheadset"}}, "uiModeType"));
    name.Add(named(uiMode & 0x30, {{0x10, "notnight"}, {0x20, "night"}}, "uiModeNight"));
    name.Add(densityName(density));
    name.Add(named(touchscreen, {{1, "notouch"}, {2, "stylus"}, {3, "finger"}}, "touchscreen"));
    name.Add(named(inputFlags & 0x03, {{1, "keysexposed"}, {2, "keyshidden"}, {3, "keyssoft"}}, "keysHidden"));
    name.Add(named(keyboard, {{1, "nokeys"}, {2, "qwerty"}, {3, "12key"}}, "keyboard"));
    name.Add(named(inputFlags & 0x0C, {{0x04, "navexposed"}, {0x08, "navhidden"}}, "navHidden"));
    name.Add(named(navigation, {{1, "nonav"}, {2, "dpad"}, {3, "trackball"}, {4, "wheel"}}, "navigation"));
    // One side being set is enough, and the other is then written as 0.
    if (screenWidth != 0 || screenHeight != 0)
        name.Add(std::to_string(screenWidth) + "x" + std::to_string(screenHeight));
    if (sdkVersion != 0 || minorVersion != 0)
        name.Add("v" + std::to_string(sdkVersion) + (minorVersion ? "." + std::to_string(minorVersion) : ""));
    return name.text;
}

std::string ConfigLabel(const std::string& name)
{
    return name.empty() ? "(default)" : name;
}

} // namespace corvane
