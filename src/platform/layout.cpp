#include "platform/layout.h"

namespace Layout {

namespace {
constexpr Color kBrown{false, 0x00004080};
constexpr Color kDarkRed{false, 0x00000040};
constexpr Color kButtonText{true, kColorButtonText};
constexpr Color kWindowText{true, kColorWindowText};
constexpr const char* kSans = "MS Sans Serif";
constexpr const char* kMsSans = "Microsoft Sans Serif";

constexpr ControlDesign Step(Control id, double top, double width, const char* text) {
    return {id, Kind::Label, 1590, top, width, 240, text, kSans, 9.75, false,
            kButtonText, Align::Left, true, true, true, Image::None};
}
constexpr ControlDesign Picture(Control id, double left, double top, bool enabled, Image image) {
    return {id, Kind::Picture, left, top, 285, 285, "", nullptr, 0, false,
            kWindowText, Align::Left, false, false, enabled, image};
}
}  // namespace

const ControlDesign Controls[kControlCount] = {
    {Control::Label1, Kind::Label, 1545, 60, 5505, 360, "Actualizando BRELOSAN en su equipo",
     kMsSans, 14.25, true, kBrown, Align::Center, true, true, true, Image::None},
    {Control::Label2, Kind::Label, 3915, 1830, 4350, 240, "", kSans, 9.75, true, kDarkRed,
     Align::Right, false, true, true, Image::None},
    Step(Control::lblEspera0, 540, 3150, "Haciendo copia de versión anterior"),
    Step(Control::lblEspera1, 870, 2430, "Eliminando versión anterior"),
    Step(Control::lblEspera2, 1200, 3810, "Copiando la nueva versión en puesto local"),
    Step(Control::lblEspera3, 1530, 2220, "Reiniciando el programa"),
    Picture(Control::Picture1_0, 6690, 570, false, Image::Tick),
    Picture(Control::Picture1_1, 6690, 900, true, Image::Tick),
    Picture(Control::Picture1_2, 6690, 1200, true, Image::Tick),
    Picture(Control::Picture1_3, 6690, 1500, true, Image::Tick),
    Picture(Control::PictureError, 7620, 1080, true, Image::Cross),
    {Control::Shape1, Kind::Shape, 1410, 480, 5775, 1365, "", nullptr, 0, false, kWindowText,
     Align::Left, false, true, true, Image::None},
};

}  // namespace Layout
