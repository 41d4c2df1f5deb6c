#pragma once
// What the package's two text fields share: editing events reported
// through closures, a per-character filter given as a regular expression,
// and the switch that turns the cell's scrolling off. Each field is its own
// delegate. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSTextField.h"

namespace zr::textfield {

// The characters of `text` (user-perceived) that each match `pattern` on
// their own; none when the pattern does not compile.
std::optional<std::string> keepMatchingCharacters(const std::string& text, const std::string& pattern);

template <class Base, class Cell>
class EditingField : public Base, public NSTextFieldDelegate {
public:
    using TextHandler = std::function<void(const std::string&)>;

    explicit EditingField(CGRect frame = CGRectZero) : Base(frame) {}

    virtual bool lineFeed() const { return lineFeed_; }
    virtual void setLineFeed(bool on) {
        lineFeed_ = on;
        this->cell()->setScrollable(!on);
    }
    virtual const std::optional<std::string>& matchesRegexString() const { return matchesRegexString_; }
    virtual void setMatchesRegexString(std::optional<std::string> pattern) { matchesRegexString_ = std::move(pattern); }
    virtual const std::function<void()>& beginEditHandler() const { return beginEditHandler_; }
    virtual void setBeginEditHandler(std::function<void()> handler) { beginEditHandler_ = std::move(handler); }
    virtual const TextHandler& changedHandler() const { return changedHandler_; }
    virtual void setChangedHandler(TextHandler handler) { changedHandler_ = std::move(handler); }
    virtual const TextHandler& endEditHandler() const { return endEditHandler_; }
    virtual void setEndEditHandler(TextHandler handler) { endEditHandler_ = std::move(handler); }

    bool becomeFirstResponder() override {
        if (beginEditHandler_) beginEditHandler_();
        return Base::becomeFirstResponder();
    }

    void controlTextDidChange(const std::shared_ptr<NSNotification>& note) override {
        if (!isFromThisField(note)) return;
        if (matchesRegexString_) {
            const std::string current = this->stringValue();
            auto kept = keepMatchingCharacters(current, *matchesRegexString_);
            if (kept && *kept != current) this->setStringValue(*kept);
        }
        if (changedHandler_) changedHandler_(this->stringValue());
    }

    void controlTextDidEndEditing(const std::shared_ptr<NSNotification>& note) override {
        if (isFromThisField(note) && endEditHandler_) endEditHandler_(this->stringValue());
    }

protected:
    // The part of creation that needs the shared owner: the cell, editing
    // and being its own delegate.
    void setUp() {
        this->setCell(std::make_shared<Cell>());
        this->setEditable(true);
        auto self = std::dynamic_pointer_cast<EditingField>(this->shared_from_this());
        this->setDelegate(std::weak_ptr<NSTextFieldDelegate>(std::static_pointer_cast<NSTextFieldDelegate>(self)));
    }

private:
    bool isFromThisField(const std::shared_ptr<NSNotification>& note) const {
        if (!note) return false;
        auto field = note->object().template asObject<NSTextField>();
        return field && field.get() == static_cast<const NSTextField*>(this);
    }

    bool lineFeed_ = false;
    std::optional<std::string> matchesRegexString_;
    std::function<void()> beginEditHandler_;
    TextHandler changedHandler_;
    TextHandler endEditHandler_;
};

}  // namespace zr::textfield
