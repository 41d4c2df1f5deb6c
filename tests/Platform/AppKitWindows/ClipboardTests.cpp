// The desktop's clipboard between a text field and another program
// (xclip): what the user copies in the field, the other program reads in
// the text form it asks for; what the other program copies, Control+V
// pastes and the screen shows; long text arrives in pieces, and several
// forms can be asked for at once.

#include "Platform/AppKitWindows/TextFieldOnScreen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "AppKit/NSPasteboard.h"

extern char** environ;

namespace x11test {
namespace {

constexpr const char* kXclip = "/usr/bin/xclip";

// Another program run beside the test, given `input` on its standard
// input; its output is collected while the test serves the main run loop
// (which answers its requests). Stopped when dropped.
class OtherProgram {
public:
    explicit OtherProgram(std::vector<std::string> arguments, const std::string& input = "") {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        out_ = out[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        // It reads all of its input before it speaks to the server.
        for (std::size_t done = 0; pid_ > 0 && done < input.size();) {
            ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(in[1]);
    }
    ~OtherProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Takes what it wrote so far; true once it has ended.
    bool ended() {
        if (pid_ <= 0) return true;
        if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
        char buffer[1 << 16];
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;) output_.append(buffer, static_cast<std::size_t>(n));
        return exited_;
    }
    // Its output, once it ended well; none otherwise.
    std::optional<std::string> output() const {
        if (!exited_ || !WIFEXITED(status_) || WEXITSTATUS(status_) != 0) return std::nullopt;
        return output_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string output_;
};

class Clipboard : public TextFieldOnScreen {
protected:
    Clipboard() { typable = "Grüße 你好!"; }
    void SetUp() override {
        if (access(kXclip, X_OK) != 0) GTEST_SKIP() << "xclip is not installed (scripts/setup.sh installs it)";
        TextFieldOnScreen::SetUp();
    }

    // What another program reads from the clipboard as `target`; none
    // when it cannot.
    std::optional<std::string> readByOther(const std::string& target) {
        OtherProgram xclip({kXclip, "-selection", "clipboard", "-o", "-t", target});
        if (!waitFor([&] { return xclip.ended(); })) return std::nullopt;
        return xclip.output();
    }
    // Another program copies `text` and holds the clipboard until the
    // program returned is dropped.
    std::unique_ptr<OtherProgram> copyByOther(const std::string& text) {
        Atom clipboard = XInternAtom(client->display(), "CLIPBOARD", False);
        ::Window before = XGetSelectionOwner(client->display(), clipboard);
        auto xclip = std::make_unique<OtherProgram>(
            std::vector<std::string>{kXclip, "-selection", "clipboard", "-i", "-quiet"}, text);
        EXPECT_TRUE(waitFor([&] {
            ::Window owner = XGetSelectionOwner(client->display(), clipboard);
            return owner != None && owner != before;
        }));
        return xclip;
    }
    // Focuses the field with a click, selects all of it and copies it
    // with the keys.
    void copyAllOfTheField() {
        clicks(rootAfter("alpha"), 1);
        ASSERT_TRUE(waitFor([&] { return field->currentEditor() != nullptr; }));
        withKey(kControl, kA);
        withKey(kControl, kC);
        ASSERT_TRUE(waitFor([&] {
            return NSPasteboard::generalPasteboard()->stringForType(NSPasteboardTypeString) == field->stringValue();
        }));
    }
};

TEST_F(Clipboard, TextTypedAndCopiedReachesAnotherProgramInTheFormItAsksFor) {
    const std::string typed = "Grüße 你好";
    clicks(rootAfter("alpha"), 1);
    ASSERT_TRUE(waitFor([&] { return field->currentEditor() != nullptr; }));
    withKey(kControl, kA);
    typeText(typed);
    ASSERT_TRUE(waitFor([&] { return field->stringValue() == typed; })) << field->stringValue();
    copyAllOfTheField();
    const struct {
        const char* target;
        std::optional<std::string> text;
    } forms[] = {
        {"UTF8_STRING", typed},
        {"TEXT", typed},
        // Latin-1, with a question mark for each character it lacks.
        {"STRING", "Gr\xFC\xDF" "e ??"},
        {"image/png", std::nullopt},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.target);
        EXPECT_EQ(readByOther(form.target), form.text);
    }
    auto targets = readByOther("TARGETS");
    ASSERT_TRUE(targets);
    for (const char* target : {"TARGETS", "UTF8_STRING", "TEXT", "STRING"})
        EXPECT_NE(targets->find(std::string(target) + "\n"), std::string::npos) << *targets;
    // The field still holds the clipboard, which gave its text each time.
    EXPECT_EQ(field->stringValue(), typed);
}

TEST_F(Clipboard, TextAnotherProgramCopiedIsPastedAndTheScreenShowsIt) {
    const std::string copied = "Schön 世界";
    // The field had copied; the other program takes the clipboard from it.
    copyAllOfTheField();
    auto xclip = copyByOther(copied);
    withKey(kControl, kA);
    withKey(kControl, kV);
    // Typed at once: the paste waits for the other program's answer, and
    // the keys that come meanwhile keep their place after it.
    typeText("!");
    ASSERT_TRUE(waitFor([&] { return field->stringValue() == copied + "!"; })) << field->stringValue();
    // Where the longer text was, the screen shows the pasted one and
    // nothing after it.
    ASSERT_LT(rootAfter(copied + "!", 3).first, rootAfter(kText).first - 20);
    std::pair<int, int> chinese, after;
    ASSERT_TRUE(waitFor([&] {
        auto screen = zrtest::captureWindow(client->display(), client->root());
        chinese = inkColumns(screen, rootAfter("Schön "), rootAfter(copied));
        after = inkColumns(screen, rootAfter(copied + "!", 3), rootAfter(kText, 4));
        return chinese.first >= 0 && after.first < 0;
    })) << "ink of the Chinese text from " << chinese.first << ", after the text from " << after.first;
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(window), "text-field-pasted"));
}

TEST_F(Clipboard, LongTextFromAnotherProgramArrivesInPieces) {
    // Larger than the other program sends in one piece.
    std::string text;
    while (text.size() < (3u << 20)) text += "line of text, ü and 世界 " + std::to_string(text.size()) + "\n";
    auto xclip = copyByOther(text);
    auto pasted = NSPasteboard::generalPasteboard()->stringForType(NSPasteboardTypeString);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->size(), text.size());
    EXPECT_TRUE(*pasted == text);
}

TEST_F(Clipboard, SeveralFormsCanBeAskedForAtOnce) {
    copyAllOfTheField();
    Display* d = client->display();
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    ::Window requestor = XCreateSimpleWindow(d, client->root(), 0, 0, 1, 1, 0, 0, 0);
    Atom pairs[] = {atom("UTF8_STRING"), atom("FIRST"), atom("STRING"), atom("SECOND"), atom("image/png"),
                    atom("THIRD")};
    XChangeProperty(d, requestor, atom("PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs), 6);
    XConvertSelection(d, atom("CLIPBOARD"), atom("MULTIPLE"), atom("PAIRS"), requestor, CurrentTime);
    XFlush(d);
    XEvent answer;
    ASSERT_TRUE(waitFor([&] { return XCheckTypedWindowEvent(d, requestor, SelectionNotify, &answer); }));
    EXPECT_EQ(answer.xselection.property, atom("PAIRS"));
    auto property = [&](Atom name) {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        std::string text;
        XGetWindowProperty(d, requestor, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data && format == 8) text.assign(reinterpret_cast<char*>(data), count);
        if (data && format == 32) values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data) XFree(data);
        return std::make_pair(text, values);
    };
    EXPECT_EQ(property(atom("FIRST")).first, kText);
    EXPECT_EQ(property(atom("SECOND")).first, kText);
    // The form it cannot give has None for its property.
    auto answered = property(atom("PAIRS")).second;
    EXPECT_EQ(answered, (std::vector<unsigned long>{atom("UTF8_STRING"), atom("FIRST"), atom("STRING"),
                                                    atom("SECOND"), atom("image/png"), None}));
    XDestroyWindow(d, requestor);
}

}  // namespace
}  // namespace x11test
