/*
 * Runs the two text field classes through the same typed tests: a window and a field are built for
 * each test, and the field's three handlers write to one shared log whose order the tests compare.
 * Input goes in as key events delivered to the window, so the field has to be first responder
 * before a key or a paste reaches it. Filter and undo tests start from tables of cases, and the
 * later tests measure where the cell draws text and where the field editor sits. The last test
 * renders a field and counts dark pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSPasteboard.h"
#include "AppKit/NSWindow.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrTextField/ZrTextField.h"

namespace {

// The text is passed twice, as the characters and as the characters ignoring modifiers. The key
// code is 0 for each key, so only the text and the flags tell one key from another.
std::shared_ptr<NSEvent> key(const std::shared_ptr<NSWindow>& w, std::string chars, NSEventModifierFlags flags = 0) {
    return NSEvent::keyEvent(NSEventType::keyDown, {0, 0}, flags, 0, w, chars, chars, false, 0);
}

// Both fields behave alike; every test runs on each.
template <class Field>
class TextFields : public ::testing::Test {
protected:
    // The handlers write to the fixture's log through this, so they must not be called once the
    // fixture is gone.
    void SetUp() override {
        window->contentView()->addSubview(field);
        field->setChangedHandler([this](const std::string& text) { log.push_back("changed:" + text); });
        field->setEndEditHandler([this](const std::string& text) { log.push_back("end:" + text); });
        field->setBeginEditHandler([this] { log.push_back("begin"); });
    }
    // Goes the way a user's paste does, through the general pasteboard and Command+V, and so
    // replaces whatever the pasteboard held. The field must already have focus.
    void paste(const std::string& text) {
        auto board = NSPasteboard::generalPasteboard();
        board->clearContents();
        board->setString(text, NSPasteboardTypeString);
        window->deliverEvent(key(window, "v", NSEventModifierFlagCommand));
    }
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {300, 100}});
    std::shared_ptr<Field> field = Field::create({{10, 10}, {200, 40}});
    std::vector<std::string> log;
};

using FieldTypes = ::testing::Types<ZrTextField, ZrSecureTextField>;
TYPED_TEST_SUITE(TextFields, FieldTypes);

TYPED_TEST(TextFields, StartEditableScrollableAndTheirOwnDelegate) {
    auto& f = this->field;
    EXPECT_TRUE(f->isEditable());
    EXPECT_TRUE(f->cell()->isScrollable());
    EXPECT_FALSE(f->lineFeed());
    EXPECT_EQ(f->matchesRegexString(), std::nullopt);
    // The cast matters: the delegate part of the object may lie at another address than the object
    // itself, so the raw field pointer could not be compared directly.
    EXPECT_EQ(f->delegate().lock().get(), static_cast<NSTextFieldDelegate*>(f.get()));
    std::string cellClass = std::is_same_v<TypeParam, ZrTextField> ? "ZrTextFieldCell" : "ZrSecureTextFieldCell";
    EXPECT_EQ(f->cell()->className(), cellClass);
}

// Line feed and scrolling are opposites: switching one on switches the other off, and setting line
// feed back restores the scrolling the field started with.
TYPED_TEST(TextFields, LineFeedTurnsScrollingOffAndOn) {
    this->field->setLineFeed(true);
    EXPECT_FALSE(this->field->cell()->isScrollable());
    this->field->setLineFeed(false);
    EXPECT_TRUE(this->field->cell()->isScrollable());
}

// Begin is logged when focus arrives, before a key is typed. Each change carries the whole text so
// far, not just the new character, and end follows when the window drops its first responder.
TYPED_TEST(TextFields, EditingEventsReachTheClosures) {
    ASSERT_TRUE(this->window->makeFirstResponder(this->field));
    this->window->deliverEvent(key(this->window, "a"));
    this->window->deliverEvent(key(this->window, "b"));
    this->window->makeFirstResponder(nullptr);
    EXPECT_EQ(this->log, (std::vector<std::string>{"begin", "changed:a", "changed:ab", "end:ab"}));
}

// Both flags are cleared because a field that can be selected may still take focus even when it
// cannot be edited. The call goes straight to the field, so the window cannot turn the request
// down first.
TYPED_TEST(TextFields, TheBeginHandlerRunsAlsoWhenFocusIsRefused) {
    this->field->setEditable(false);
    this->field->setSelectable(false);
    // The base refuses a field that cannot edit; the handler runs first all the same.
    EXPECT_FALSE(this->field->becomeFirstResponder());
    EXPECT_EQ(this->log, std::vector<std::string>{"begin"});
}

struct FilterCase {
    const char* name;
    // No value means no filter, which differs from a pattern that matches nothing.
    std::optional<std::string> pattern;
    std::string pasted;
    std::string value;
};

// The pattern is tried on one character at a time: with [0-9], a1b2 loses a and b and leaves 12.
// The anchors in the emoji case match only if the tested piece is that one character, so a test on
// half a surrogate pair, or on the whole pasted text, would fail.
const FilterCase kFilterCases[] = {
    {"DigitsOnly", "[0-9]", "a1b2", "12"},
    {"EverythingMatches", ".", "a1b2", "a1b2"},
    {"InvalidPatternFiltersNothing", "[0-9", "a1b2", "a1b2"},
    {"NoPattern", std::nullopt, "a1b2", "a1b2"},
    // A character of several UTF-16 units is tested whole.
    {"EmojiIsOneCharacter", "^\\x{1F600}$", "x\xF0\x9F\x98\x80y", "\xF0\x9F\x98\x80"},
    {"NothingMatches", "z", "a1b2", ""},
};

// The log is emptied first because the previous case left its end entry there. Only the last entry
// is compared, as focusing logs begin before the paste logs its change. A paste that is filtered
// down to nothing still reports a change, with empty text.
TYPED_TEST(TextFields, TheFilterKeepsMatchingCharacters) {
    for (const auto& c : kFilterCases) {
        SCOPED_TRACE(c.name);
        this->log.clear();
        this->field->setStringValue("");
        this->field->setMatchesRegexString(c.pattern);
        ASSERT_TRUE(this->window->makeFirstResponder(this->field));
        this->paste(c.pasted);
        EXPECT_EQ(this->field->stringValue(), c.value);
        ASSERT_FALSE(this->log.empty());
        EXPECT_EQ(this->log.back(), "changed:" + c.value);
        // Ends the edit, so the next case sets its value and pattern on a field that is not being
        // edited.
        this->window->makeFirstResponder(nullptr);
    }
}

// Keys typed into a digits-only field; the field that gets only the keys
// the filter keeps is the one the user expects to have typed into.
struct FilteredTypingCase {
    const char* name;
    std::vector<std::string> keys;
};

// Sent to both fields alike, because it moves the caret and adds no text for the filter to drop.
const std::string kLeftKey = "\xEF\x9C\x82";

const FilteredTypingCase kFilteredTypingCases[] = {
    {"DroppedAtTheEndOfARun", {"1", "2", "a"}},
    {"DroppedFirst", {"a", "1", "2"}},
    {"DroppedInTheMiddleOfARun", {"1", "a", "2"}},
    {"DroppedAfterACaretMove", {"1", "2", kLeftKey, "a"}},
    {"DroppedThenTypingOn", {"1", "2", "a", "3"}},
    {"OnlyDropped", {"a", "b"}},
};

// Two fields of the same class are compared: one filters and gets every key, the other has no
// filter and gets just the keys that would be kept. For 1, a, 2 the second field is sent 1, 2, and
// both must then show the same values at each undo and redo step. A dropped key must therefore
// leave no undo step of its own.
TYPED_TEST(TextFields, UndoAfterAFilteredKeyIsUndoOfWhatTheFilterKept) {
    auto other = TypeParam::create({{10, 50}, {200, 40}});
    this->window->contentView()->addSubview(other);
    auto command = [&](const char* letter, NSEventModifierFlags more = 0) {
        this->window->deliverEvent(key(this->window, letter, NSEventModifierFlagCommand | more));
    };
    // The values the field shows as Command+Z and then Command+Shift+Z are
    // pressed, each three times (more than there are steps).
    auto history = [&](const std::shared_ptr<TypeParam>& field, const std::vector<std::string>& keys) {
        EXPECT_TRUE(this->window->makeFirstResponder(field));
        for (const auto& k : keys) this->window->deliverEvent(key(this->window, k));
        // Seven values are gathered: the text after typing, then one after each of three undos and
        // three redos. Going past the last step is deliberate, as the extra presses must behave
        // alike too.
        std::vector<std::string> values{field->stringValue()};
        for (int i = 0; i < 3; ++i) {
            command("z");
            values.push_back(field->stringValue());
        }
        for (int i = 0; i < 3; ++i) {
            command("Z", NSEventModifierFlagShift);
            values.push_back(field->stringValue());
        }
        this->window->makeFirstResponder(nullptr);
        return values;
    };
    for (const auto& c : kFilteredTypingCases) {
        SCOPED_TRACE(c.name);
        this->field->setStringValue("");
        this->field->setMatchesRegexString("[0-9]");
        other->setStringValue("");
        std::vector<std::string> kept;
        // The arrow key needs its own check since its first byte is not a digit. Reading k[0]
        // relies on the table holding no empty keys.
        for (const auto& k : c.keys)
            if (k == kLeftKey || (k[0] >= '0' && k[0] <= '9')) kept.push_back(k);
        auto filtered = history(this->field, c.keys);
        auto plain = history(other, kept);
        EXPECT_EQ(filtered, plain);
        for (const auto& value : filtered) EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
    }
}

// The field is its own delegate and gets these notices directly, so it has to compare the sender
// with itself before it calls a handler.
TYPED_TEST(TextFields, NoticesOfOtherFieldsAreIgnored) {
    auto other = NSTextField::labelWithString("other");
    this->field->controlTextDidChange(NSNotification::create(NSControlTextDidChangeNotification, Any(other)));
    this->field->controlTextDidEndEditing(NSNotification::create(NSControlTextDidEndEditingNotification, Any(other)));
    EXPECT_TRUE(this->log.empty());
}

TYPED_TEST(TextFields, TextIsCentredInATallField) {
    auto cell = this->field->cell();
    CGRect bounds{{0, 0}, {200, 40}};
    // The spare height is 40 - h, so the check below it makes sure there is something to centre.
    CGFloat h = cell->cellSizeForBounds(bounds).height;
    ASSERT_LT(h, 40);
    // The qualified call skips the override and gives the base class's rectangle, against which
    // the shift is measured.
    CGRect base = cell->NSTextFieldCell::drawingRectForBounds(bounds);
    CGRect r = cell->drawingRectForBounds(bounds);
    EXPECT_DOUBLE_EQ(r.origin.y, base.origin.y + (40 - h) * 0.5);
    EXPECT_DOUBLE_EQ(r.size.height, h);
    EXPECT_DOUBLE_EQ(r.size.width, base.size.width);
    // A field no taller than its text draws where the base does.
    CGRect low{{0, 0}, {200, h}};
    EXPECT_TRUE(CGRectEqualToRect(cell->drawingRectForBounds(low), cell->NSTextFieldCell::drawingRectForBounds(low)));
    EXPECT_EQ(cell->hitTestForEvent(nullptr, bounds, *this->field), NSCellHitResult::editableTextArea);
}

TEST(TextFieldCell, CentringArithmetic) {
    // A field 40 points high whose text needs 17 draws 11.5 points lower.
    CGRect r = zr::textfield::centredDrawingRect({{2, 0}, {196, 40}}, {{0, 0}, {200, 40}}, 17);
    EXPECT_TRUE(CGRectEqualToRect(r, CGRect{{2, 11.5}, {196, 17}}));
    // Here 17 - 17 leaves no spare height, so the rectangle comes back as it went in.
    CGRect same = zr::textfield::centredDrawingRect({{2, 0}, {196, 17}}, {{0, 0}, {200, 17}}, 17);
    EXPECT_TRUE(CGRectEqualToRect(same, CGRect{{2, 0}, {196, 17}}));
}

// The editor has to lie over the drawn text, or the text would jump when editing begins. With line
// feed on it starts at the field's edge instead. Focus is dropped before the mode changes, so the
// second editor belongs to an edit begun in the new mode.
TYPED_TEST(TextFields, AScrollableFieldEditsWhereItDrawsALineFeedFieldOverItsFrame) {
    auto cell = this->field->cell();
    CGRect bounds = this->field->bounds();
    ASSERT_TRUE(this->window->makeFirstResponder(this->field));
    auto editor = this->field->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_DOUBLE_EQ(editor->frame().origin.y, cell->drawingRectForBounds(bounds).origin.y);
    this->window->makeFirstResponder(nullptr);
    this->field->setLineFeed(true);
    ASSERT_TRUE(this->window->makeFirstResponder(this->field));
    editor = this->field->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_DOUBLE_EQ(editor->frame().origin.y, 0);
    this->window->makeFirstResponder(nullptr);
}

}  // namespace

namespace {

TEST(TextFieldLook, TextSitsInTheMiddleOfATallField) {
    auto window = NSWindow::create({{0, 0}, {220, 60}});
    window->setBackingScaleFactor(2);
    auto field = ZrTextField::create({{10, 10}, {200, 40}});
    // Without a bezel, and with fixed black on white, each dark pixel can only come from the text.
    field->setBezeled(false);
    field->setDrawsBackground(true);
    field->setBackgroundColor(NSColor::colorWithSRGBRed(1, 1, 1, 1));
    field->setTextColor(NSColor::colorWithSRGBRed(0, 0, 0, 1));
    field->setStringValue("Centred");
    window->contentView()->addSubview(field);
    window->display();
    auto image = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(image, "text-field-centred"));
    // Ink only in the middle band: the top and bottom 10 points of the field stay white.
    int inkTop = 0, inkMiddle = 0, inkBottom = 0;
    // Samples the middle of each point. The field covers y 10 to 50 and y grows upwards, so rows
    // below 20 are the bottom band and rows from 40 the top one.
    for (int x = 12; x < 200; ++x)
        for (int y = 11; y < 50; ++y) {
            auto p = zrtest::pixelAtPoint(image, x + 0.5, y + 0.5, 2);
            if (p.r > 128) continue;
            (y < 20 ? inkBottom : y >= 40 ? inkTop : inkMiddle)++;
        }
    EXPECT_GT(inkMiddle, 20);
    EXPECT_EQ(inkTop, 0);
    EXPECT_EQ(inkBottom, 0);
}

}  // namespace
