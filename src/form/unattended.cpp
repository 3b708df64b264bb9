#include "form/unattended.h"

#include "form/form1.h"
#include "form/text.h"

const char* const kRetryTitle = "Sin Actualizar";

namespace {
constexpr std::uint32_t kMinuteMs = 60 * 1000;
constexpr unsigned long kFirstEventId = 1000;  // the entry's number: this plus the exit status

// What each wait was for, by Limit.
constexpr const char* kWaitNames[] = {
    "la copia de la nueva versión falló una y otra vez",
    "la copia de seguridad falló una y otra vez",
    "un archivo del programa sigue en uso. Inténtelo más tarde",
    "otro actualizador sigue trabajando en el programa",
};
// What each exit status means, by Outcome.
constexpr const char* kMeanings[] = {
    "la nueva versión está en su sitio",
    "no se actualizó: el programa anterior sigue en su sitio",
    "cancelada: el programa anterior sigue en su sitio",
    "la nueva versión está en su sitio, pero no se pudo iniciar",
    "no hay ningún programa en su sitio",
    "otro actualizador trabaja en el programa: nada se tocó",
    "la nueva versión no tiene la firma que el programa exige: nada se tocó",
};

// One field of the entry, its parts joined, ending in a NUL.
void Field(std::string& entry, std::initializer_list<std::string_view> parts) {
    entry += Join(parts);
    entry += '\0';
}

// The field of a box not shown: its number, how many times it came when
// more than once, and its text.
void BoxField(std::string& entry, long long number, long long times, const std::string& text) {
    if (times == 0) return;
    Field(entry, {"Mensaje no mostrado ", Decimal(number), times > 1 ? Join({" (", Decimal(times), " veces)"}) : "", ": ",
                  text});
}
}  // namespace

std::uint32_t LimitMs(Limit limit) {
    switch (limit) {
        case Limit::CopyRetry: return 2 * kMinuteMs;
        case Limit::BackupRetry: return 2 * kMinuteMs;
        case Limit::FileInUse: return 4 * kMinuteMs;
        case Limit::OtherUpdater: return 4 * kMinuteMs;
    }
    return 0;
}

int UnattendedAnswer(unsigned style, const std::string& title, bool retryTimeLeft) {
    const unsigned buttons = style & 0xF;
    if (buttons == Mb::OK) return Answer::Ok;
    if (buttons == Mb::YesNo && title == kRetryTitle) return retryTimeLeft ? Answer::Yes : Answer::No;
    return 0;
}

unsigned short EntryKind(Outcome outcome) {
    switch (outcome) {
        case Outcome::Updated: return EventKind::Information;
        case Outcome::ProgramMissing:
        case Outcome::SignatureRefused: return EventKind::Error;
        case Outcome::NotUpdated:
        case Outcome::Cancelled:
        case Outcome::RestartFailed:
        case Outcome::AnotherUpdater: break;
    }
    return EventKind::Warning;
}

const char* MeaningOf(Outcome outcome) { return kMeanings[int(outcome)]; }

std::string WhyNobodyAnswers(Presence& presence) {
    std::string why;
    if (!presence.StationVisible()) why += ", su estación de ventanas no se ve";
    if (presence.InSessionZero()) why += ", corre en la sesión 0";
    if (presence.RunsAsSystem()) why += ", corre como SYSTEM";
    return why.empty() ? why : why.substr(2);
}

void UnattendedRun::Decide() {
    start_ = system_.TickCount();
    why_ = WhyNobodyAnswers(presence_);
    unattended_ = !why_.empty();
}

int UnattendedRun::Show(const std::string& text, unsigned style, const std::string& title) {
    if (!unattended_) return screen_.Show(text, style, title);
    // Only the retry question counts the copy's time: a box that only tells starts no clock.
    const bool question = (style & 0xF) != Mb::OK;
    const int answer = UnattendedAnswer(style, title, question && !OutOfTime(Limit::CopyRetry));
    ++boxes_;
    if (lastTimes_ > 0 && text == lastBox_) {
        ++lastTimes_;
    } else {
        BoxField(unshown_, lastAt_, lastTimes_, lastBox_);
        lastBox_ = text;
        lastAt_ = boxes_;
        lastTimes_ = 1;
    }
    if (answer == 0) throw MakeError(ErrorNumber::InvalidCall);
    return answer;
}

bool UnattendedRun::OutOfTime(Limit limit) {
    if (!unattended_) return false;
    const int n = int(limit);
    const std::uint32_t now = system_.TickCount();
    if (!begun_[n]) {
        begun_[n] = true;
        began_[n] = now;
    }
    // Unsigned subtraction keeps the time right across the counter's wrap.
    if (now - began_[n] < LimitMs(limit)) return false;
    if (expired_ < 0) expired_ = n;
    return true;
}

std::uint32_t UnattendedRun::Bounded(std::uint32_t ms, Limit limit) const {
    return unattended_ && LimitMs(limit) < ms ? LimitMs(limit) : ms;
}

std::string UnattendedRun::Entry(const RunFacts& facts) const {
    std::string entry;
    Field(entry, {"Código de salida ", Decimal(int(facts.outcome)), ": ", MeaningOf(facts.outcome)});
    Field(entry, {"Programa: ", facts.program});
    Field(entry, {"Nueva versión: ", facts.newVersion});
    Field(entry, {"Copia de seguridad: ", facts.backup.empty() ? "ninguna" : facts.backup});
    if (facts.folder) Field(entry, {"Archivos que cambian (", Decimal(facts.fileCount), "): ", facts.files});
    const std::uint32_t took = system_.TickCount() - start_;
    Field(entry, {"Duración: ", Decimal(took / 1000), ",", Decimal(took % 1000 / 100), " s"});
    if (!unattended_) return entry;
    Field(entry, {"Sin nadie que responda: ", why_});
    if (expired_ >= 0)
        Field(entry, {"Se dejó de esperar tras ", Decimal(LimitMs(Limit(expired_)) / kMinuteMs), " min: ", kWaitNames[expired_], "."});
    if (notStarted_) Field(entry, {"El programa no se inició: nadie lo vería."});
    // A box asked again and again (the retry question, every 2 s) is one
    // field, with how many times it came.
    entry += unshown_;
    BoxField(entry, lastAt_, lastTimes_, lastBox_);
    return entry;
}

void UnattendedRun::Report(const RunFacts& facts) {
    if (reported_) return;
    reported_ = true;
    IgnoringErrors([&] {
        log_.Write(kAppTitle, EntryKind(facts.outcome), kFirstEventId + unsigned(facts.outcome), Entry(facts));
    });
}
