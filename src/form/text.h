#pragma once
// Small text helpers of the update.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

// The parts joined in one text, made at once: one call where "+" would
// make and free a text for each part (the exe stays small).
std::string Join(std::initializer_list<std::string_view> parts);
// Removes leading and trailing space characters (only ' ').
std::string Trim(const std::string& s);
// Splits at every separator; an empty text gives no fields.
std::vector<std::string> Split(const std::string& s, char separator);
// The command line less the program's own path and the blanks after it.
std::string ArgumentText(const std::string& commandLine);
// A whole number in decimal digits, with leading zeros up to minDigits
// (a minus sign comes first). No printf machinery: the exe stays small.
std::string Decimal(long long value, int minDigits = 1);
// The whole number a step text names, or -1 when it names none of the steps.
int StepIndex(const std::string& step);
// An error's text, with the system's own code after it when there is one:
// "Permiso denegado (código 32)".
std::string TextWithCode(const Error& e);
