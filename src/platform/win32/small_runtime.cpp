// Linked into the shipping exe only, to keep it small.
//
// libstdc++ raises its errors (a string too long, a position out of range)
// through these functions; the library's own versions bring its exception
// classes and a second, copy-on-write string implementation with them,
// about a third of the exe. Here they raise the updater's own Error, which
// every entry point already catches and reports.
#include <bits/functexcept.h>

#include <cstdlib>
#include <new>

#include "platform/error.h"

namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_alloc(); }
void __throw_bad_function_call() { throw MakeError(ErrorNumber::InvalidCall); }
void __throw_length_error(const char*) { throw MakeError(ErrorNumber::InvalidCall); }
void __throw_logic_error(const char*) { throw MakeError(ErrorNumber::InvalidCall); }
void __throw_out_of_range_fmt(const char*, ...) { throw MakeError(ErrorNumber::SubscriptOutOfRange); }
}  // namespace std

// The verbose terminate handler brings libstdc++'s demangler; no exception
// ever leaves the updater, so a plain abort is enough.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// std::string's members, made here rather than taken from libstdc++: the
// library's copy is one object file holding every member (33 KiB), while
// these are compiled in sections of their own, and the linker keeps only
// the members the updater uses (and they raise the errors above).
#include <string>
template class std::basic_string<char>;
