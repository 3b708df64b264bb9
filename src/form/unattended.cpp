#include "form/unattended.h"

#include "form/form1.h"
#include "form/text.h"

const char* const kRetryTitle = "Sin Actualizar";

namespace {
constexpr std::uint32_t kMinuteMs = 60 * 1000;
constexpr unsigned long kFirstEventId = 1000;  // the entry's number: this plus the exit status

const char* WaitName(Limit limit) {
    switch (limit) {
        case Limit::CopyRetry: return "la copia de la nueva versión falló una y otra vez";
        case Limit::BackupRetry: return "la copia de seguridad falló una y otra vez";
        case Limit::FileInUse: return "un archivo del programa sigue en uso";
        case Limit::OtherUpdater: return "otro actualizador sigue trabajando en el programa";
    }
    return "";
}

std::string Minutes(std::uint32_t ms) { return Decimal(ms / kMinuteMs) + " min"; }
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

const char* MeaningOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Updated: return "la nueva versión está en su sitio";
        case Outcome::NotUpdated: return "no se actualizó: el programa anterior sigue en su sitio";
        case Outcome::Cancelled: return "cancelada: el programa anterior sigue en su sitio";
        case Outcome::RestartFailed: return "la nueva versión está en su sitio, pero no se pudo iniciar";
        case Outcome::ProgramMissing: return "no hay ningún programa en su sitio";
        case Outcome::AnotherUpdater: return "otro actualizador trabaja en el programa: nada se tocó";
        case Outcome::SignatureRefused: return "la nueva versión no tiene la firma que el programa exige: nada se tocó";
    }
    return "";
}

void UnattendedRun::Decide() {
    start_ = system_.TickCount();
    why_.clear();
    const auto add = [&](const char* reason) { why_ += why_.empty() ? reason : Join({", ", reason}); };
    if (!presence_.StationVisible()) add("su estación de ventanas no se ve");
    if (presence_.InSessionZero()) add("corre en la sesión 0");
    if (presence_.RunsAsSystem()) add("corre como SYSTEM");
    unattended_ = !why_.empty();
}

int UnattendedRun::Show(const std::string& text, unsigned style, const std::string& title) {
    if (!unattended_) return screen_.Show(text, style, title);
    // Only the retry question counts the copy's time: a box that only tells starts no clock.
    const bool question = (style & 0xF) != Mb::OK;
    const int answer = UnattendedAnswer(style, title, question && !OutOfTime(Limit::CopyRetry));
    unshown_.push_back(text);
    if (answer == 0) throw Error{ErrorNumber::InvalidCall, "Nadie puede responder a esta pregunta: " + title};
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

std::vector<std::string> UnattendedRun::Entry(const RunFacts& facts) const {
    std::vector<std::string> entry;
    entry.push_back(Join({"Código de salida ", Decimal(int(facts.outcome)), ": ", MeaningOf(facts.outcome)}));
    entry.push_back(Join({"Programa: ", facts.program}));
    entry.push_back(Join({"Nueva versión: ", facts.newVersion}));
    entry.push_back(Join({"Copia de seguridad: ", facts.backup.empty() ? "ninguna" : facts.backup}));
    if (facts.folder) {
        std::string files = Join({"Archivos que cambian (", Decimal(static_cast<long long>(facts.files.size())), ")"});
        for (std::size_t i = 0; i < facts.files.size(); ++i) files += Join({i ? ", " : ": ", facts.files[i]});
        entry.push_back(files);
    }
    const std::uint32_t took = system_.TickCount() - start_;
    entry.push_back(Join({"Duración: ", Decimal(took / 1000), ",", Decimal(took % 1000 / 100), " s"}));
    if (!unattended_) return entry;
    entry.push_back(Join({"Sin nadie que responda: ", why_}));
    if (expired_ >= 0)
        entry.push_back(Join({"Se dejó de esperar tras ", Minutes(LimitMs(Limit(expired_))), ": ", WaitName(Limit(expired_)),
                              Limit(expired_) == Limit::FileInUse ? ". Inténtelo más tarde." : "."}));
    if (notStarted_) entry.push_back("El programa no se inició: nadie lo vería.");
    for (std::size_t i = 0; i < unshown_.size(); ++i)
        entry.push_back(Join({"Mensaje no mostrado ", Decimal(static_cast<long long>(i + 1)), ": ", unshown_[i]}));
    return entry;
}

void UnattendedRun::Report(const RunFacts& facts) {
    if (reported_) return;
    reported_ = true;
    IgnoringErrors([&] {
        log_.Write(kAppTitle, EntryKind(facts.outcome), kFirstEventId + unsigned(facts.outcome), Entry(facts));
    });
}
