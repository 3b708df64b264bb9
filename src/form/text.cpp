#include "form/text.h"

std::string Join(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts) text.append(part.data(), part.size());
    return text;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> fields;
    if (s.empty()) return fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = s.find(separator, start);
        fields.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return fields;
        start = at + 1;
    }
}

std::string ArgumentText(const std::string& commandLine) {
    // The program's path ends at the first blank outside quotation marks,
    // as the C runtime reads it.
    std::string::size_type i = 0;
    bool quoted = false;
    for (; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == ' ' || c == '\t')) break;
    }
    while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
    return commandLine.substr(i);
}

int StepIndex(const std::string& step) {
    // Only the texts "0" to "3" name a step; any other text names none.
    if (step.size() == 1 && step[0] >= '0' && step[0] <= '3') return step[0] - '0';
    return -1;
}

std::string Decimal(long long value, int minDigits) {
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (int(digits.size()) < minDigits) digits.insert(0, std::size_t(minDigits) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::string TextWithCode(const Error& e) {
    if (e.SystemCode == 0) return e.Description;
    return e.Description + " (código " + Decimal(static_cast<long long>(e.SystemCode)) + ")";
}
