#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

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

// The clones that CloneOf handed out and that are not deleted yet, so that
// a Clone that returns one of them again (a static copy, say) is told as
// such. A table of fixed size, since a test may be making every allocation
// fail; a clone beyond its room goes untracked.
class ClonesAlive {
public:
    static bool Holds(const void* clone) { return std::find(Table().begin(), Table().end(), clone) != Table().end(); }
    static void Add(const void* clone)
    {
        const std::size_t room = static_cast<std::size_t>(std::distance(
            Table().begin(), std::find(Table().begin(), Table().end(), static_cast<const void*>(nullptr))));
        if (room < Table().size()) {
            Table().at(room) = clone;
        }
    }
    static void Remove(const void* clone)
    {
        std::replace(Table().begin(), Table().end(), clone, static_cast<const void*>(nullptr));
    }

private:
    static constexpr std::size_t kRoom = 64;
    static std::array<const void*, kRoom>& Table()
    {
        static std::array<const void*, kRoom> table{};
        return table;
    }
};

// Deletes a clone, unless Clone handed back its source, which belongs to
// someone else.
template <typename Cloned> struct DeleteUnlessSource {
    const Cloned* source = nullptr;
    void operator()(const Cloned* clone) const
    {
        ClonesAlive::Remove(clone);
        if (clone != source) {
            delete clone;
        }
    }
};

// A clone of `source` (a résumé or an entry), owned by the test, after a
// check that it is another object: a Clone that returns its source would
// otherwise show up as a change that reaches the source, and as the source
// deleted twice.
//
// A Clone that returns an object of another class ends the test: nothing of
// the test can use it as a copy, nor delete it (the interface's destructor
// is protected), so it is kept aside, and the words say what it did.
// A mistake of an operation of the model that a test's own check found:
// recorded for the verdict (first among the kinds of mistake, or after
// those of no `order` where it has one), and its words, for the test's
// failure. The record may come while a test makes allocations fail.
inline std::string OperationMistake(const std::string& key, const std::string& words, const char* order = "")
{
    const allocations::Unfailing unfailing;
    learner_words::Record(learner_words::Rank::Operation, key.c_str(), (words + "\n").c_str(), "", order);
    return words;
}

// A mistake of a Clone, in the words of `kind`, for the class that it cloned.
template <typename Cloned> std::string CloneMistake(const char* kind, const Cloned* tag)
{
    const allocations::Unfailing unfailing;
    const std::string named = CalledIn(tag) == std::string("the résumé") ? "Resume" : "WorkExperience";
    return OperationMistake(std::string(kind) + " " + named, learner_words::Words(kind, {named + "::Clone", named}));
}

template <typename Cloned> std::unique_ptr<Cloned, DeleteUnlessSource<Cloned>> CloneOf(const Cloned& source)
{
    ICloneable* const made = source.Clone();
    if (made != nullptr && made != &source && typeid(*made) != typeid(Cloned)) {
        const std::string words = CloneMistake("clone-wrong-class", &source);
        const allocations::Unfailing unfailing;
        static std::vector<const ICloneable*> keptAside;
        keptAside.push_back(made);
        throw std::logic_error(words);
    }
    auto* const clone = static_cast<Cloned*>(made);
    if (clone != nullptr && ClonesAlive::Holds(clone)) {
        ADD_FAILURE() << CloneMistake("clone-same-again", &source);
        // Kept aside: the object is no copy of the test's to delete.
        return {clone, DeleteUnlessSource<Cloned>{clone}};
    }
    if (clone == nullptr || clone == &source) {
        ADD_FAILURE() << CloneMistake(clone == nullptr ? "clone-null" : "clone-itself", &source);
    } else {
        ClonesAlive::Add(clone);
    }
    return {clone, DeleteUnlessSource<Cloned>{&source}};
}
