/*
 * Checks at compile time that both getters return std::string by value, then at run time that a
 * cloned entry has its source's fields and shares no state with it. Most tests build an entry
 * through Filled, clone it with CloneOf, change or destroy one of the two, and read the other
 * through its getters. Expected values are literals, not readings of the other entry, so a change
 * that reached both would still fail.
 */
#include "WorkExperience.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ByteCases.h"
#include "CloneOf.h"

namespace {

// The getters hand out copies, never a way into the entry, which a caller
// could keep after the entry is gone.
static_assert(std::is_same_v<decltype(std::declval<const WorkExperience&>().GetCompany()), std::string>,
              "GetCompany must return a copy: a reference would still point into the entry after its résumé "
              "deletes it");
static_assert(std::is_same_v<decltype(std::declval<const WorkExperience&>().GetWorkDate()), std::string>,
              "GetWorkDate must return a copy: a reference would still point into the entry after its résumé "
              "deletes it");

// Both parameters are strings, so swapped arguments would compile: the date comes first. Returning
// the local by value needs a copy or move constructor that callers can use, so deleting both in
// WorkExperience would break this helper.
WorkExperience Filled(std::string workDate, std::string company)
{
    WorkExperience entry;
    entry.SetWorkDate(std::move(workDate));
    entry.SetCompany(std::move(company));
    return entry;
}

TEST(WorkExperienceTest, NewEntryAndItsCloneAreEmpty)
{
    const WorkExperience entry;
    EXPECT_EQ(entry.GetCompany(), "");
    EXPECT_EQ(entry.GetWorkDate(), "");

    const auto clone = CloneOf(entry);
    EXPECT_EQ(clone->GetCompany(), "");
    EXPECT_EQ(clone->GetWorkDate(), "");
}

TEST(WorkExperienceTest, CloneCopiesBothFieldsIntoANewEntry)
{
    const WorkExperience source = Filled("1999-10-10", "WC");
    const auto clone = CloneOf(source);

    EXPECT_EQ(clone->GetWorkDate(), "1999-10-10");
    EXPECT_EQ(clone->GetCompany(), "WC");
}

TEST(WorkExperienceTest, ChangingACloneLeavesItsSource)
{
    const WorkExperience source = Filled("1999-10-10", "WC");
    const auto clone = CloneOf(source);

    clone->SetWorkDate("2000-10-10");
    clone->SetCompany("WD");

    EXPECT_EQ(source.GetWorkDate(), "1999-10-10");
    EXPECT_EQ(source.GetCompany(), "WC");
}

TEST(WorkExperienceTest, ChangingTheSourceLeavesItsClone)
{
    WorkExperience source = Filled("1999-10-10", "WC");
    const auto clone = CloneOf(source);

    source.SetWorkDate("2000-10-10");
    source.SetCompany("WD");

    EXPECT_EQ(clone->GetWorkDate(), "1999-10-10");
    EXPECT_EQ(clone->GetCompany(), "WC");
}

TEST(WorkExperienceTest, CloneOutlivesItsSource)
{
    auto source = std::make_unique<WorkExperience>(Filled("1999-10-10", "WC"));
    const auto clone = CloneOf(*source);
    // The source is destroyed before the clone is read; reading first would prove nothing about
    // its lifetime.
    source.reset();

    EXPECT_EQ(clone->GetWorkDate(), "1999-10-10");
    EXPECT_EQ(clone->GetCompany(), "WC");
}

TEST(WorkExperienceTest, FieldsKeepAnyBytes)
{
    for (const std::string& value : ByteCases()) {
        // Names the current value in a failure, since every pass of the loop runs the same checks.
        SCOPED_TRACE(testing::PrintToString(value));
        // The "!" keeps the two fields different even for an empty value ("" and "!"), so a
        // getter, setter or clone that mixes them up fails.
        const WorkExperience entry = Filled(value, value + "!");
        EXPECT_EQ(entry.GetWorkDate(), value);
        EXPECT_EQ(entry.GetCompany(), value + "!");
        EXPECT_EQ(CloneOf(entry)->GetWorkDate(), value);
        EXPECT_EQ(CloneOf(entry)->GetCompany(), value + "!");
    }
}

}  // namespace
