// Fuzzes the reading of the command line: any bytes as the process's whole
// command line. The three fields must be the argument text's first three
// "/"-separated pieces, the parameters upper-cased, and nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "test_form.h"
#include "form/text.h"
#include "form/form1.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    FakePlatform fake;
    fake.system.commandLine = line;
    TestForm form(fake.platform);
    form.ReadCommandLine();

    const std::string text = ArgumentText(line);
    Check(text.size() <= line.size() && line.compare(line.size() - text.size(), text.size(), text) == 0);
    const auto fields = Split(text, '/');
    Check(form.ArchivoOrigen == (fields.size() > 0 ? fields[0] : ""));
    Check(form.ArchivoDestino == (fields.size() > 1 ? fields[1] : ""));
    Check(form.ParametrosPrograma == (fields.size() > 2 ? fake.system.UpperCase(fields[2]) : ""));
    Check(form.ArchivoOrigen.find('/') == std::string::npos);
    Check(form.ArchivoDestino.find('/') == std::string::npos);
    // The pieces put back together give the argument text again.
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "/" : "") + fields[i];
    Check(joined == text);
    return 0;
}
