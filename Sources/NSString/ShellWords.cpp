/*
 * Splits a text into shell-like words in one left-to-right pass. split() builds a Splitter for a
 * single run(), which calls step() until the text ends or ok_ turns false. Each handler consumes
 * its own stretch and moves i_ past it, while add() gathers bytes and their wildcard flags in
 * word_ and endWord() moves a finished word to words_. A refused form clears ok_, and the words
 * gathered so far are then dropped. The Word methods later read text and flags side by side.
 */
#include "NSString/ShellWords.h"

#include <cstdlib>

#include "Foundation/NSPathUtilities.h"

namespace zr::shell_words {

namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isUserNameChar(char c) { return isNameChar(c) || c == '.' || c == '-'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Unquoted, these would make the text a command line rather than words.
bool isOperator(char c) {
    switch (c) {
        case '\n': case ';': case '&': case '|': case '<': case '>': case '(': case ')': case '`':
            return true;
        default:
            return false;
    }
}
// After "$": special parameters and the shell's parameter flags.
bool isSpecialParameter(char c) {
    switch (c) {
        case '?': case '$': case '!': case '#': case '*': case '@': case '-':
        case '=': case '^': case '~': case '+':
            return true;
        default:
            return c >= '0' && c <= '9';
    }
}

// One-shot scanner. A handler must either move i_ forward or clear ok_; one that did neither would
// keep the loop in run() going for ever.
class Splitter {
public:
    explicit Splitter(std::string_view text) : in_(text) {}

    // Blank or empty text is not a failure: it gives an empty list. The words are moved out, so a
    // second call would not return them again.
    std::optional<std::vector<Word>> run() {
        if (in_.find('\0') != std::string_view::npos) return std::nullopt;
        while (ok_ && i_ < in_.size()) step();
        if (!ok_) return std::nullopt;
        // The last word has no blank after it to close it: in "a b", the blank ends "a" and this
        // call ends "b".
        endWord();
        return std::move(words_);
    }

private:
    void step() {
        char c = in_[i_];
        if (isBlank(c)) {
            endWord();
            ++i_;
        } else if (isOperator(c)) {
            ok_ = false;
        } else if (c == '\\') {
            escaped();
        } else if (c == '\'') {
            singleQuoted();
        } else if (c == '"') {
            doubleQuoted();
        } else if (c == '$') {
            dollar(false);
        } else if (c == '~' && !inWord_) {
            // Reached only where a word begins, so the tilde in "a~b" goes to add() as a plain
            // character.
            tilde();
        } else {
            // An unquoted "]" is flagged too, so that pattern() leaves it bare and "[ab]" stays a
            // bracket expression.
            add(c, c == '*' || c == '?' || c == '[' || c == ']');
            ++i_;
        }
    }

    // The one place where a word grows: text and wildcard must stay equally long, because the Word
    // methods index both with the same position.
    void add(char c, bool wildcard) {
        word_.text += c;
        word_.wildcard.push_back(wildcard);
        inWord_ = true;
    }
    // An empty text leaves inWord_ as it was, so an unquoted variable with an empty value does not
    // make a word by itself.
    void addLiteral(std::string_view text) {
        for (char c : text) add(c, false);
    }
    void endWord() {
        if (inWord_) words_.push_back(std::move(word_));
        // The move leaves word_ in an unspecified state, so it is replaced before the next word
        // starts.
        word_ = Word{};
        inWord_ = false;
    }

    void escaped() {
        if (i_ + 1 >= in_.size()) {
            ok_ = false;
            return;
        }
        char next = in_[i_ + 1];
        if (next != '\n') add(next, false);  // backslash-newline joins lines
        i_ += 2;
    }

    void singleQuoted() {
        // Nothing is special between single quotes, not even a backslash, so the very next quote
        // closes.
        auto close = in_.find('\'', i_ + 1);
        if (close == std::string_view::npos) {
            ok_ = false;
            return;
        }
        addLiteral(in_.substr(i_ + 1, close - i_ - 1));
        inWord_ = true;  // '' is a word of its own
        i_ = close + 1;
    }

    void doubleQuoted() {
        ++i_;
        // Set before any character is read, so that "" and a quoted unset variable each still give
        // an empty word.
        inWord_ = true;
        while (ok_) {
            if (i_ >= in_.size()) {
                ok_ = false;
                return;
            }
            char c = in_[i_];
            if (c == '"') {
                ++i_;
                return;
            }
            // Of the operators only the backtick acts inside double quotes; a ";" or "|" falls to
            // the last branch as plain text.
            if (c == '`') {
                ok_ = false;
            } else if (c == '$') {
                dollar(true);
            } else if (c == '\\' && i_ + 1 < in_.size() &&
                       (in_[i_ + 1] == '$' || in_[i_ + 1] == '`' || in_[i_ + 1] == '"' || in_[i_ + 1] == '\\' ||
                        in_[i_ + 1] == '\n')) {
                // Before a character not tested above the backslash is no escape: "a\b" in quotes
                // keeps it, through the last branch.
                if (in_[i_ + 1] != '\n') add(in_[i_ + 1], false);
                i_ += 2;
            } else {
                add(c, false);
                ++i_;
            }
        }
    }

    // At a "$": a plain variable reference is replaced by the variable's
    // value, which is neither split nor matched; a "$" that starts nothing
    // stays a "$"; every other form is refused.
    void dollar(bool inDoubleQuotes) {
        std::size_t next = i_ + 1;
        if (next >= in_.size()) {
            add('$', false);
            ++i_;
            return;
        }
        char c = in_[next];
        // Digits count as special parameters, so "$1" is refused here and never taken for a name.
        if (c == '(' || c == '[' || isSpecialParameter(c)) {
            ok_ = false;
        } else if (c == '{') {
            auto close = in_.find('}', next + 1);
            if (close == std::string_view::npos) {
                ok_ = false;
                return;
            }
            // For "${HOME}x" the name is HOME and reading resumes at "x". The name check is what
            // refuses "${}" and operators such as "${A:-b}".
            std::string_view name = in_.substr(next + 1, close - next - 1);
            if (!isPlainName(name)) {
                ok_ = false;
                return;
            }
            addVariable(name);
            i_ = close + 1;
        } else if (isNameStart(c)) {
            // The longest run of name characters is the name: "$HOMEx" looks up HOMEx, while
            // "$HOME/x" stops at the slash.
            std::size_t end = next;
            while (end < in_.size() && isNameChar(in_[end])) ++end;
            addVariable(in_.substr(next, end - next));
            i_ = end;
        } else if ((c == '\'' || c == '"') && !inDoubleQuotes) {
            ok_ = false;  // $'...' and $"..." quoting
        } else {
            // A "$" just before a closing double quote also lands here; the quote itself is left
            // for doubleQuoted() to consume.
            add('$', false);
            ++i_;
        }
    }

    static bool isPlainName(std::string_view name) {
        if (name.empty() || !isNameStart(name.front())) return false;
        for (char c : name)
            if (!isNameChar(c)) return false;
        return true;
    }

    void addVariable(std::string_view name) {
        // The copy supplies the terminating NUL that getenv needs and a view lacks. An unset
        // variable adds nothing and is no failure.
        const char* value = std::getenv(std::string(name).c_str());
        if (value) addLiteral(value);
    }

    // At an unquoted "~" that starts a word: "~" and "~user" up to the first
    // "/" name home folders. A prefix with anything but a user name in it is
    // not a tilde prefix; an unknown user fails the expansion.
    void tilde() {
        std::size_t end = i_ + 1;
        while (end < in_.size() && in_[end] != '/' && !isBlank(in_[end]) && isUserNameChar(in_[end])) ++end;
        // With "~bob/src" the scan stops at the slash and the user is bob. With "~a*b" it stops at
        // the star, so only the "~" is added, as a literal, and step() reads "a*b" afresh.
        bool prefixEnds = end >= in_.size() || in_[end] == '/' || isBlank(in_[end]);
        if (!prefixEnds) {
            add('~', false);
            ++i_;
            return;
        }
        std::string user(in_.substr(i_ + 1, end - i_ - 1));
        std::optional<std::string> home = user.empty() ? std::optional(NSHomeDirectory()) : NSHomeDirectoryForUser(user);
        if (!home || home->empty()) {
            ok_ = false;
            return;
        }
        std::string folder = *home;
        // The slash in the text follows the folder, so trailing slashes of the folder go first: a
        // home of "/" turns "~/x" into "/x", not "//x".
        bool slashFollows = end < in_.size() && in_[end] == '/';
        while (slashFollows && !folder.empty() && folder.back() == '/') folder.pop_back();
        addLiteral(folder);
        inWord_ = true;
        i_ = end;
    }

    // Only a view: the caller's text must outlive the Splitter.
    std::string_view in_;
    std::size_t i_ = 0;
    bool ok_ = true;
    // Whether a word has begun, which an empty word_.text cannot tell: it separates a quoted empty
    // word from a mere run of blanks.
    bool inWord_ = false;
    Word word_;
    std::vector<Word> words_;
};

}  // namespace

bool Word::hasWildcard() const {
    // A lone "]" opens nothing, so it does not make the word a pattern.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (wildcard[i] && text[i] != ']') return true;
    return false;
}

std::string Word::pattern() const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A typed a'*'* has the text "a**" with only the second star flagged, and becomes "a\**".
        // A backslash is never flagged, so each one in the text is doubled.
        if (!wildcard[i] && (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')) out += '\\';
        out += c;
    }
    return out;
}

std::optional<std::vector<Word>> split(std::string_view text) { return Splitter(text).run(); }

}  // namespace zr::shell_words
