#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "CountingAllocator.h"
#include "Resume.h"

// Deletes a clone, unless Clone handed back its source, which belongs to
// someone else.
struct DeleteUnlessSource {
    const Resume* source = nullptr;
    void operator()(const Resume* clone) const
    {
        if (clone != source) {
            delete clone;
        }
    }
};

// A clone of `source`, owned by the test, after a check that it is another
// résumé: a Clone that returns its source would otherwise show up as a
// change that reaches the source, and as the source deleted twice.
inline std::unique_ptr<Resume, DeleteUnlessSource> CloneOf(const Resume& source)
{
    auto* const clone = static_cast<Resume*>(source.Clone());
    if (clone == nullptr || clone == &source) {
        // The report may come while a test makes allocations fail.
        const allocations::Unfailing unfailing;
        ADD_FAILURE() << (clone == nullptr ? "Clone returned nullptr" : "Clone returned the résumé itself, not a copy")
                      << ": it must make a new Resume";
    }
    return {clone, DeleteUnlessSource{&source}};
}
