// The shipping exe's replacement of libstdc++'s error raising: a string error
// reaches the updater as its own Error, which every entry point catches.
// A plain program (GoogleTest would bring libstdc++'s own versions along).
#include <cstdio>
#include <string>

#include "platform/error.h"

namespace {
int failures = 0, passed = 0;

template <class F>
void ExpectError(const char* what, long number, F&& f) {
    try {
        f();
        std::printf("FAILED %s: no error\n", what);
        ++failures;
    } catch (const Error& e) {
        if (e.Number == number && !e.Description.empty()) {
            ++passed;
        } else {
            std::printf("FAILED %s: error %ld\n", what, e.Number);
            ++failures;
        }
    } catch (...) {
        std::printf("FAILED %s: not the updater's Error\n", what);
        ++failures;
    }
}
}  // namespace

int main() {
    std::string text = "abc";
    ExpectError("substr past the end", 9, [&] { (void)text.substr(5); });
    ExpectError("at past the end", 9, [&] { (void)text.at(3); });
    ExpectError("insert past the end", 9, [&] { text.insert(7, "x"); });
    ExpectError("a string longer than possible", 5, [&] { text.reserve(text.max_size() + 1); });
    std::printf("%d passed, %d failed\n", passed, failures);
    return failures == 0 ? 0 : 1;
}
