#include <cmath>

#include "contract/harness.h"
#include "fake/fake_platform.h"
#include "form/form1.h"

namespace {

constexpr int kTwipsPerPixel = 15;  // the fake stands for a 96 DPI screen

int Px(double twips) { return int(twips / kTwipsPerPixel + (twips >= 0 ? 0.5 : -0.5)); }

class FakeHarness : public Harness {
public:
    FakeHarness() {
        fake_.window.events = &form_;
        fake_.files.linkRefusal = 0;  // a volume with links, as NTFS
        fake_.files.freeSpace = 1LL << 34;
    }
    Platform& platform() override { return fake_.platform; }
    Form1& form() override { return form_; }
    int Dpi() override { return 96; }

    PixelRect OuterRect() override {
        const FakeWindow& w = fake_.window;
        return {Px(w.left), Px(w.top), Px(w.width), Px(w.height)};
    }
    PixelRect ClientRect() override {
        const FakeWindow& w = fake_.window;
        return {0, 0, Px(w.width - FakeWindow::kFrameWidth), Px(w.height - FakeWindow::kFrameHeight)};
    }
    PixelRect ControlRect(Control c) override {
        const FakeControl& k = fake_.window[c];
        return {Px(k.left), Px(k.top), Px(k.width), Px(k.height)};
    }
    bool ShownBold(Control c) override { return fake_.window[c].bold; }
    int ShownFontHeight(Control c) override { return int(std::lround(fake_.window[c].points * 96 / 72)); }
    bool ShownVisible(Control c) override { return fake_.window[c].visible; }
    bool InFrontOf(Control front, Control back) override {
        return fake_.window.ZIndex(front) > fake_.window.ZIndex(back);
    }
    bool Topmost() override { return fake_.window.topmost; }
    bool OnScreen() override { return fake_.window.open; }
    bool PaintPending(Control c) override { return fake_.window[c].dirty; }

    void PostClose() override { fake_.window.QueueClose(); }
    void PostClick(int step) override { fake_.window.QueueClick(step); }
    void SetEscape(bool down) override {
        fake_.system.escapeDown = [down] { return down; };
    }

    std::string Folder() override {
        const std::string folder = "C:\\contract\\" + std::to_string(++folders_);
        fake_.files.folders.insert("C:\\contract");
        fake_.files.folders.insert(folder);
        return folder + "\\";
    }
    unsigned long Write(const std::string& path, const std::string& content) override {
        return fake_.files.Write(path, content);
    }
    std::string Read(const std::string& path) override {
        return fake_.files.Has(path) ? fake_.files.Content(path) : "<missing>";
    }
    void HoldOpen(const std::string& path) override {
        fake_.files.files[path].refusals = -1;
        fake_.files.files[path].refusalCode = 32;
    }
    void OpenForWriting(const std::string& path) override {
        fake_.files.files[path].openForWriting = true;
    }
    void MakeReadOnly(const std::string& path) override { fake_.files.files[path].readOnly = true; }
    bool ReadOnly(const std::string& path) override {
        return fake_.files.Has(path) && fake_.files.files[path].readOnly;
    }
    // Spellings the fake's guard is told of.
    std::string ShortPath(const std::string& path) override {
        const bool folder = path.back() == '\\';
        const std::string in = folder ? path.substr(0, path.size() - 1) : path;
        const std::string shortPath = in.substr(0, in.rfind('\\') + 1) + "CORTO~" +
                                      std::to_string(++shortNames_) + (folder ? "\\" : ".EXE");
        fake_.guard.aliases[shortPath] = path;
        return shortPath;
    }
    std::string SecondDrive(const std::string& folder) override {
        fake_.guard.aliases["Q:\\carpeta\\"] = folder;
        return "Q:\\carpeta\\";
    }
    bool Link(const std::string& link, const std::string& target, bool hard) override {
        if (!fake_.files.Has(target)) return false;
        if (hard) {
            fake_.files.Put(link, fake_.files.Content(target));
            fake_.guard.hardLinks[link] = target;
        } else {
            fake_.files.fileLinks[link] = target;  // the guard follows it
        }
        return true;
    }
    unsigned long RenameAsAnother(const std::string& from, const std::string& to) override {
        return fake_.files.RenameByAnother(from, to);
    }
    bool SwapForLink(const std::string& folder, const std::string& target) override {
        fake_.files.SwapForLink(folder, target.substr(0, target.size() - (target.back() == '\\')));
        return true;
    }
    bool FolderLink(const std::string& link, const std::string& target) override {
        const std::string in = link.substr(0, link.size() - (link.back() == '\\'));
        const std::string to = target.substr(0, target.size() - (target.back() == '\\'));
        fake_.files.folders.insert(in);
        fake_.files.links[in] = to;
        fake_.guard.aliases[in + "\\"] = to + "\\";
        return true;
    }
    // Another process: a guard of its own over the same locks, whose end
    // lets go of what it holds.
    bool OtherProcessTakes(const std::string& lock) override {
        others_.push_back(std::make_unique<FakeGuard>(fake_.files));
        others_.back()->locks = fake_.guard.locks;
        return others_.back()->TakeLock(lock);
    }
    void OtherProcessesEnd() override { others_.clear(); }
    void SquatLockName(const std::string& lock) override { fake_.guard.locks->insert(lock); }
    std::string LaunchableProgram() override {
        const std::string program = "C:\\contract\\programa.exe";
        fake_.files.Put(program, "exe");
        return program;
    }
    std::string ParametersReceived() override {
        return fake_.shell.launches.empty() ? "<none>" : fake_.shell.launches.back().parameters;
    }

private:
    FakePlatform fake_;
    Form1 form_{fake_.platform};
    std::vector<std::unique_ptr<FakeGuard>> others_;
    int folders_ = 0;
    int shortNames_ = 0;
};

}  // namespace

std::unique_ptr<Harness> MakeHarness() { return std::make_unique<FakeHarness>(); }
