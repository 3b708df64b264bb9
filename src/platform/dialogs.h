#pragma once
// Modal message boxes. A box is owned by the updater's window while that
// window is open, so it never hides beneath it.
#include <string>

namespace Mb {
constexpr unsigned OK = 0x0;
constexpr unsigned YesNo = 0x4;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr unsigned SystemModal = 0x1000;
}  // namespace Mb

// What a box answers: the button the user chose.
namespace Answer {
constexpr int Ok = 1;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace Answer

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int Show(const std::string& text, unsigned style, const std::string& title) = 0;
};
