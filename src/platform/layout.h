#pragma once
// The progress window as designed: sizes and positions in twips.
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace Layout {

constexpr double ClientWidth = 8325;   // 555 px at 96 DPI
constexpr double ClientHeight = 2070;  // 138 px at 96 DPI
constexpr std::uint32_t BackColor = 0x00FFFF80;
constexpr const char* Caption = "Actualizando su versión. Espere unos segundos....";

enum class Kind { Label, Picture, Shape };
enum class Align { Left, Center, Right };
enum class Image { None, Tick, Cross };
// A colour is either a fixed 0x00BBGGRR value or a system colour index.
struct Color {
    bool system;
    std::uint32_t value;
};
constexpr int kColorWindow = 5, kColorWindowText = 8, kColorButtonText = 18;

struct ControlDesign {
    Control id;
    Kind kind;
    double left, top, width, height;
    const char* text;
    const char* font;
    double points;
    bool bold;
    Color foreColor;
    Align align;
    bool autoSize;
    bool visible;
    bool enabled;
    Image image;
};

// What Form1 may change of a control while the update runs.
struct ControlState {
    std::string text;
    bool visible;
    double left, top, width, height;  // twips
    bool bold;
    double points;
};
// A control's state as designed, before Form1 changes anything.
inline ControlState StartOf(const ControlDesign& d) {
    return {d.text, d.visible, d.left, d.top, d.width, d.height, d.bold, d.points};
}

// Indexed by Control.
extern const ControlDesign Controls[kControlCount];
inline const ControlDesign& Of(Control c) { return Controls[int(c)]; }

}  // namespace Layout
