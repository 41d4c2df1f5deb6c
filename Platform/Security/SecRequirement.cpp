/*
 * Parses requirement text by recursive descent into a tree of const nodes, then judges identities
 * by walking that tree. SecRequirementCreateWithString runs the parser and wraps the root in an
 * object; isSatisfiedBy hands that root to evaluate. The parser sees one token at a time: advance
 * loads token_, and each grammar method starts on its first unread token and leaves token_ just
 * past what it consumed. A null pointer or false means failure and is passed straight up, while
 * error_ holds the reason.
 */
#include "Security/SecRequirement.h"

#include <cctype>
#include <optional>

// A node uses value or parts according to its kind, and an anchor node uses neither. The parser
// gives an all or any node at least two parts.
struct SecRequirement::Node {
    enum class Kind { all, any, anchor, identifier, team };
    Kind kind;
    std::string value;                                // identifier or team
    std::vector<std::shared_ptr<const Node>> parts;  // all / any
};

namespace {

using Node = SecRequirement::Node;
using NodePtr = std::shared_ptr<const Node>;

// Nesting deeper than this is no requirement anybody writes; the bound keeps
// the recursive parser's stack small on hostile input.
constexpr int kMaxDepth = 64;

struct Token {
    enum class Kind { word, string, open, close, openBracket, closeBracket, equals, end };
    Kind kind;
    std::string text;
};

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // The first advance loads the token that the grammar methods expect to find. Text left over
    // after a complete requirement is an error: in anchor apple generic generic, the fourth word
    // is reported as unexpected.
    NodePtr parse(std::string* error) {
        if (!advance()) return failed(error);
        NodePtr root = requirement(0);
        if (root && token_.kind != Token::Kind::end) return failed(error, "unexpected \"" + token_.text + "\"");
        return root ? root : failed(error);
    }

private:
    // The way out of parse: hands the reason to the caller. fail, below, only records one, and
    // both keep a reason already set, so the earliest failure is the one reported.
    NodePtr failed(std::string* error, std::string reason = {}) {
        if (error_.empty()) error_ = std::move(reason);
        if (error) *error = error_.empty() ? "invalid requirement" : error_;
        return nullptr;
    }
    NodePtr fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
        return nullptr;
    }

    bool advance() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // The end is a token, not a failure, so the grammar decides whether the text may stop
        // here. Its text serves the messages: after a dangling "and", factor reports that it found
        // "end of text".
        if (pos_ == text_.size()) {
            token_ = {Token::Kind::end, "end of text"};
            return true;
        }
        char c = text_[pos_];
        static const std::string single = "()[]=";
        if (auto at = single.find(c); at != std::string::npos) {
            // Must stay in the order of the characters in single, since the position found there
            // is the index here: "]" is at 3, which gives closeBracket.
            static const Token::Kind kinds[] = {Token::Kind::open, Token::Kind::close, Token::Kind::openBracket,
                                                Token::Kind::closeBracket, Token::Kind::equals};
            token_ = {kinds[at], std::string(1, c)};
            ++pos_;
            return true;
        }
        if (c == '"') return quoted();
        std::size_t start = pos_;
        while (pos_ < text_.size()) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold. Dots count as part of a word, so subject.OU arrives as one token.
            unsigned char w = static_cast<unsigned char>(text_[pos_]);
            if (!std::isalnum(w) && w != '.' && w != '_' && w != '-') break;
            ++pos_;
        }
        if (pos_ == start) {
            error_ = std::string("unexpected character '") + c + "'";
            return false;
        }
        token_ = {Token::Kind::word, text_.substr(start, pos_ - start)};
        return true;
    }

    // Starts on the opening quote. The token holds the text with the quotes removed and escapes
    // resolved, so a\\b between quotes becomes a\b.
    bool quoted() {
        std::string value;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                token_ = {Token::Kind::string, std::move(value)};
                return true;
            }
            if (c == '\\') {
                // A backslash as the last character has nothing to escape; leaving the loop
                // reports the text as unterminated.
                if (++pos_ == text_.size()) break;
                c = text_[pos_];
                if (c != '"' && c != '\\') {
                    error_ = "unknown escape in a quoted text";
                    return false;
                }
            }
            value += c;
        }
        error_ = "unterminated quoted text";
        return false;
    }

    bool expectWord(const char* word) {
        if (token_.kind != Token::Kind::word || token_.text != word) {
            fail(std::string("expected \"") + word + "\"");
            return false;
        }
        // Can still be false after the right word, when what follows it is no valid token.
        return advance();
    }
    bool expect(Token::Kind kind, const char* what) {
        if (token_.kind != kind) {
            fail(std::string("expected ") + what);
            return false;
        }
        return advance();
    }
    std::optional<std::string> expectString() {
        if (token_.kind != Token::Kind::string) {
            fail("expected a quoted text");
            return std::nullopt;
        }
        // Copied before advance, which overwrites token_.
        std::string value = token_.text;
        if (!advance()) return std::nullopt;
        return value;
    }

    // Parses one level of operators. An "or" level reads terms and an "and" level reads factors,
    // so "and" binds tighter: A or B and C becomes any(A, all(B, C)).
    NodePtr joined(Node::Kind kind, const char* word, int depth) {
        auto first = kind == Node::Kind::any ? term(depth) : factor(depth);
        if (!first) return nullptr;
        auto node = std::make_shared<Node>(Node{kind, {}, {first}});
        // The kind is compared too, so a quoted "or" is never taken for the operator.
        while (token_.kind == Token::Kind::word && token_.text == word) {
            if (!advance()) return nullptr;
            auto next = kind == Node::Kind::any ? term(depth) : factor(depth);
            if (!next) return nullptr;
            node->parts.push_back(next);
        }
        // A lone operand is returned without a wrapper, so a single clause yields just its own
        // node.
        return node->parts.size() == 1 ? node->parts.front() : node;
    }
    NodePtr requirement(int depth) { return joined(Node::Kind::any, "or", depth); }
    NodePtr term(int depth) { return joined(Node::Kind::all, "and", depth); }

    NodePtr factor(int depth) {
        if (token_.kind == Token::Kind::open) {
            // Only parentheses raise the depth. The outermost is opened at depth 0, so 64 nested
            // pairs are accepted and the 65th is refused.
            if (depth >= kMaxDepth) return fail("requirement nested too deeply");
            if (!advance()) return nullptr;
            auto inner = requirement(depth + 1);
            if (!inner || !expect(Token::Kind::close, "\")\"")) return nullptr;
            return inner;
        }
        if (token_.kind != Token::Kind::word) return fail("expected a clause, found \"" + token_.text + "\"");
        if (token_.text == "anchor") {
            if (!advance() || !expectWord("apple") || !expectWord("generic")) return nullptr;
            return std::make_shared<Node>(Node{Node::Kind::anchor, {}, {}});
        }
        if (token_.text == "identifier") {
            if (!advance()) return nullptr;
            auto value = expectString();
            if (!value) return nullptr;
            return std::make_shared<Node>(Node{Node::Kind::identifier, *value, {}});
        }
        if (token_.text == "certificate") {
            if (!advance() || !expectWord("leaf") || !expect(Token::Kind::openBracket, "\"[\"") ||
                !expectWord("subject.OU") || !expect(Token::Kind::closeBracket, "\"]\"") ||
                !expect(Token::Kind::equals, "\"=\""))
                return nullptr;
            auto value = expectString();
            if (!value) return nullptr;
            return std::make_shared<Node>(Node{Node::Kind::team, *value, {}});
        }
        return fail("unknown clause \"" + token_.text + "\"");
    }

    // Held by reference, so the string must outlive the parser; in SecRequirement::parse the
    // parser lasts for one expression only.
    const std::string& text_;
    std::size_t pos_ = 0;
    Token token_{Token::Kind::end, {}};
    std::string error_;
};

// Recursion is bounded because the parser limits nesting. Both operators stop at the first part
// that settles the result.
bool evaluate(const Node& node, const RequirementSubject& subject) {
    switch (node.kind) {
    case Node::Kind::all:
        for (const auto& part : node.parts)
            if (!evaluate(*part, subject)) return false;
        return true;
    case Node::Kind::any:
        for (const auto& part : node.parts)
            if (evaluate(*part, subject)) return true;
        return false;
    case Node::Kind::anchor:
        return subject.signedByTrustAnchor;
    case Node::Kind::identifier:
        return subject.identity.identifier == node.value;
    case Node::Kind::team:
        // An identity without a team never satisfies a team clause, not even one that names an
        // empty team.
        return !subject.identity.teamIdentifier.empty() && subject.identity.teamIdentifier == node.value;
    }
    return false;
}

}  // namespace

SecRequirement::SecRequirement(std::shared_ptr<const Node> root, std::string text)
    : root_(std::move(root)), text_(std::move(text)) {}

// Dereferences the root unchecked, so the object must be built with a non-null one, as
// SecRequirementCreateWithString ensures.
bool SecRequirement::isSatisfiedBy(const RequirementSubject& subject) const { return evaluate(*root_, subject); }

std::shared_ptr<const SecRequirement::Node> SecRequirement::parse(const std::string& text, std::string* error) {
    return Parser(text).parse(error);
}

OSStatus SecRequirementCreateWithString(const CFStringRef& text, SecCSFlags flags, SecRequirementRef* requirement) {
    // Cleared before any check, so a failed call cannot leave the caller holding an older
    // requirement.
    if (requirement) *requirement = nullptr;
    if (requirement == nullptr || flags != kSecCSDefaultFlags) return errSecParam;
    if (text.isNull()) return errSecCSReqInvalid;
    auto root = SecRequirement::parse(text.string());
    if (!root) return errSecCSReqInvalid;
    *requirement = std::make_shared<SecRequirement>(std::move(root), text.string());
    return errSecSuccess;
}
