#include "terminal_colours.h"

#include <array>

namespace terminal {

namespace {

using Table = std::array<QRgb, 16>;

// Black, red, green, yellow, blue, magenta, cyan, white, then their bright forms. On a
// light background the light ones are darkened and white is a grey, on a dark one the
// dark ones are lightened and black is a grey: each keeps to its hue and stays readable.
constexpr Table on_light = {
    0x000000, 0xB21818, 0x18801C, 0x8A6D00, 0x1A4FC4, 0xA01FA0, 0x0E7C86, 0x6E6E6E,
    0x545454, 0xD42020, 0x1F9E24, 0xA68400, 0x3A6EE8, 0xC23CC2, 0x149BA6, 0x8A8A8A,
};
constexpr Table on_dark = {
    0x8A8A8A, 0xF05050, 0x50D050, 0xE0C040, 0x6A9AFF, 0xE070E0, 0x40D0D8, 0xD8D8D8,
    0xA8A8A8, 0xFF7070, 0x70F070, 0xFFE060, 0x90B4FF, 0xFF90FF, 0x70F0F8, 0xFFFFFF,
};

// 16..231: a 6x6x6 cube; 232..255: 24 greys.
QRgb indexed_colour(std::uint32_t index) {
    if (index >= 232) {
        const int grey = 8 + 10 * int(index - 232);
        return qRgb(grey, grey, grey);
    }
    static constexpr std::array<int, 6> level = {0, 95, 135, 175, 215, 255};
    const std::uint32_t cube = index - 16;
    return qRgb(level[cube / 36], level[cube / 6 % 6], level[cube % 6]);
}

}  // namespace

QColor colour_of(Colour colour, bool dark_background, const QColor &fallback) {
    switch (colour.kind) {
    case Colour::Default: return fallback;
    case Colour::Rgb: return QColor::fromRgb(QRgb(colour.value));
    case Colour::Indexed:
        if (colour.value < 16) return QColor::fromRgb((dark_background ? on_dark : on_light)[colour.value]);
        return QColor::fromRgb(indexed_colour(colour.value));
    }
    return fallback;
}

}  // namespace terminal
