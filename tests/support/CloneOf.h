#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CountingAllocator.h"
#include "LearnerWords.h"
#include "Resume.h"
#include "WorkExperience.h"

// What a failure calls an object of each cloned class.
inline const char* CalledIn(const Resume* /*tag*/)
{
    return "the résumé";
}
inline const char* CalledIn(const WorkExperience* /*tag*/)
{
    return "the entry";
}

// Deletes a clone, unless Clone handed back its source, which belongs to
// someone else.
template <typename Cloned> struct DeleteUnlessSource {
    const Cloned* source = nullptr;
    void operator()(const Cloned* clone) const
    {
        if (clone != source) {
            delete clone;
        }
    }
};

// A clone of `source` (a résumé or an entry), owned by the test, after a
// check that it is another object: a Clone that returns its source would
// otherwise show up as a change that reaches the source, and as the source
// deleted twice.
template <typename Cloned> std::unique_ptr<Cloned, DeleteUnlessSource<Cloned>> CloneOf(const Cloned& source)
{
    auto* const clone = static_cast<Cloned*>(source.Clone());
    if (clone == nullptr || clone == &source) {
        // The report may come while a test makes allocations fail.
        const allocations::Unfailing unfailing;
        const std::string called = CalledIn(&source);
        const std::string made = called == "the résumé" ? "Resume" : "WorkExperience";
        const std::string key = (clone == nullptr ? "clone-null " : "clone-itself ") + made;
        const std::string words =
            learner_words::Words(clone == nullptr ? "clone-null" : "clone-itself", {made + "::Clone", made});
        learner_words::Record(learner_words::Rank::Operation, key.c_str(), (words + "\n").c_str(), "");
        ADD_FAILURE() << words;
    }
    return {clone, DeleteUnlessSource<Cloned>{&source}};
}
