#pragma once
// A borderless, untitled box whose flipped content view has rounded
// corners and a faint fill that follows the appearance: black at 0.15 in
// dark, white at 0.4 in light. Main thread only.

#include <memory>

#include "AppKit/NSBox.h"

class BaseBox : public NSBox {
public:
    // A bare box, as an interface file's builder makes it; awakeFromNib
    // sets it up.
    explicit BaseBox(CGRect frame = CGRectZero) : NSBox(frame) {}
    // A box of class V made in code, set up at once.
    template <class V = BaseBox>
    static std::shared_ptr<V> create(CGRect frame = CGRectZero) {
        auto box = std::make_shared<V>(frame);
        box->setupUI();
        return box;
    }
    std::string className() const override { return "BaseBox"; }

    virtual void awakeFromNib() { setupUI(); }
    virtual void setupUI();
};
