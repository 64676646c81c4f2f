#include "WorkExperience.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ByteCases.h"
#include "CloneOf.h"
#include "LearnerWords.h"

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

// One getter's value, told for the verdict where it is wrong: the getter, or
// the setter of its field, reads or writes another field, or keeps what the
// field held before.
testing::AssertionResult Gives(const char* getter, const std::string& got, const std::string& expected,
                               const char* after)
{
    if (got == expected) {
        return testing::AssertionSuccess();
    }
    // After the words that name one setter, which may have made this value.
    return testing::AssertionFailure() << OperationMistake(
               std::string("entry-field ") + getter,
               learner_words::Words("entry-field", {getter, got, expected, after}), "1");
}

// A setter that writes another field than its own, named at that setter:
// each is called alone on an empty entry, and the other field must stay
// empty. Where the setter's own getter gives its value too (`own`), the
// setter wrote its own field, and the other getter reads it: that getter
// is named.
testing::AssertionResult LeavesEmpty(const char* setter, const char* getter, const std::string& got,
                                     const std::string& own)
{
    if (got.empty()) {
        return testing::AssertionSuccess();
    }
    if (own == got) {
        return testing::AssertionFailure()
               << OperationMistake(std::string("entry-field ") + getter,
                                   learner_words::Words("entry-getter-reads-other", {getter, got, setter}));
    }
    return testing::AssertionFailure() << OperationMistake(
               std::string("entry-setter ") + setter,
               learner_words::Words("entry-setter-writes-other", {setter, getter, got}));
}

TEST(WorkExperienceTest, EachSetterAloneLeavesTheOtherFieldEmpty)
{
    WorkExperience dated;
    dated.SetWorkDate("1999-10-10");
    EXPECT_TRUE(LeavesEmpty("SetWorkDate", "GetCompany", dated.GetCompany(), dated.GetWorkDate()));
    WorkExperience employed;
    employed.SetCompany("WC");
    EXPECT_TRUE(LeavesEmpty("SetCompany", "GetWorkDate", employed.GetWorkDate(), employed.GetCompany()));
}

TEST(WorkExperienceTest, EachSetterSetsItsOwnFieldAndOnlyIt)
{
    WorkExperience entry;
    entry.SetWorkDate("1999-10-10");
    entry.SetCompany("WC");
    const char* const first = R"(SetWorkDate("1999-10-10"), SetCompany("WC"))";
    EXPECT_TRUE(Gives("GetWorkDate", entry.GetWorkDate(), "1999-10-10", first));
    EXPECT_TRUE(Gives("GetCompany", entry.GetCompany(), "WC", first));

    entry.SetCompany("WD");
    entry.SetWorkDate("2000-10-10");
    const char* const again =
        R"(SetWorkDate("1999-10-10"), SetCompany("WC"), SetCompany("WD"), SetWorkDate("2000-10-10"))";
    EXPECT_TRUE(Gives("GetWorkDate", entry.GetWorkDate(), "2000-10-10", again));
    EXPECT_TRUE(Gives("GetCompany", entry.GetCompany(), "WD", again));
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

// One field of a clone, told for the verdict where it is not its source's.
// After the words that name one function (a setter, or Clone's change of
// its source), which may be what made this value wrong; and where `odd`
// (a value of the byte cases, which says less than a date or a company),
// after the words of the other tests.
testing::AssertionResult Copied(const char* getter, const std::string& got, const std::string& expected,
                                bool odd = false)
{
    if (got == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << OperationMistake(
               "entry-clone-field", learner_words::Words("entry-clone-field", {getter, got, expected}),
               odd ? "2" : "1");
}

TEST(WorkExperienceTest, CloneCopiesBothFieldsIntoANewEntry)
{
    const WorkExperience source = Filled("1999-10-10", "WC");
    const std::string before = source.GetWorkDate() + " " + source.GetCompany();
    const auto clone = CloneOf(source);

    // The source first: a Clone that moves the fields out of it leaves it
    // empty, and its clone then holds what the source should.
    const std::string after = source.GetWorkDate() + " " + source.GetCompany();
    // A const Clone may still change its source through a const_cast, which
    // is what this looks for.
    // cppcheck-suppress knownConditionTrueFalse
    if (after != before) {
        ADD_FAILURE() << OperationMistake("entry-clone-changed-source",
                                          learner_words::Words("entry-clone-changed-source", {after, before}));
        return;
    }
    EXPECT_TRUE(Copied("GetWorkDate", clone->GetWorkDate(), source.GetWorkDate()));
    EXPECT_TRUE(Copied("GetCompany", clone->GetCompany(), source.GetCompany()));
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
    const std::string date = source.GetWorkDate();
    const std::string company = source.GetCompany();
    const auto clone = CloneOf(source);
    // A clone that is no copy to start with is told as such, not as a change.
    ASSERT_TRUE(Copied("GetWorkDate", clone->GetWorkDate(), date));
    ASSERT_TRUE(Copied("GetCompany", clone->GetCompany(), company));

    source.SetWorkDate("2000-10-10");
    source.SetCompany("WD");

    EXPECT_EQ(clone->GetWorkDate(), "1999-10-10");
    EXPECT_EQ(clone->GetCompany(), "WC");
}

TEST(WorkExperienceTest, CloneOutlivesItsSource)
{
    auto source = std::make_unique<WorkExperience>(Filled("1999-10-10", "WC"));
    const std::string date = source->GetWorkDate();
    const std::string company = source->GetCompany();
    const auto clone = CloneOf(*source);
    ASSERT_TRUE(Copied("GetWorkDate", clone->GetWorkDate(), date));
    ASSERT_TRUE(Copied("GetCompany", clone->GetCompany(), company));
    source.reset();

    EXPECT_EQ(clone->GetWorkDate(), "1999-10-10");
    EXPECT_EQ(clone->GetCompany(), "WC");
}

TEST(WorkExperienceTest, FieldsKeepAnyBytes)
{
    for (const std::string& value : ByteCases()) {
        SCOPED_TRACE(testing::PrintToString(value));
        const WorkExperience entry = Filled(value, value + "!");
        EXPECT_EQ(entry.GetWorkDate(), value);
        EXPECT_EQ(entry.GetCompany(), value + "!");
        // Against what the source gave before it was cloned.
        const std::string date = entry.GetWorkDate();
        const std::string company = entry.GetCompany();
        const auto clone = CloneOf(entry);
        EXPECT_TRUE(Copied("GetWorkDate", clone->GetWorkDate(), date, true));
        EXPECT_TRUE(Copied("GetCompany", clone->GetCompany(), company, true));
    }
}

}  // namespace
