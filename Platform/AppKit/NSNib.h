#pragma once
// An interface file: the description of a set of objects that each
// instantiation makes anew. This platform has no interface-file format; a
// nib is made from the function that builds its top-level objects, which is
// what loading the file would give. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/NSObject.h"

class NSNib : public NSObject {
public:
    using Builder = std::function<std::vector<std::shared_ptr<NSObject>>()>;
    static std::shared_ptr<NSNib> create(Builder builder) { return std::make_shared<NSNib>(std::move(builder)); }
    explicit NSNib(Builder builder) : builder_(std::move(builder)) {}
    std::string className() const override { return "NSNib"; }

    // A fresh set of the top-level objects; empty when the nib builds none.
    std::vector<std::shared_ptr<NSObject>> instantiate() const {
        return builder_ ? builder_() : std::vector<std::shared_ptr<NSObject>>{};
    }
    // The first top-level object of type T of a fresh instantiation.
    template <class T>
    std::shared_ptr<T> instantiateFirst() const {
        for (auto& object : instantiate())
            if (auto found = std::dynamic_pointer_cast<T>(object)) return found;
        return nullptr;
    }

private:
    Builder builder_;
};
