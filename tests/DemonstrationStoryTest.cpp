// What the demonstration's tests say of a wrong output: each row edits a
// small program of the lesson's statements as a learner might, gives the
// output that the edit makes, and expects the one mistake that explains
// every line that differs. The program is the test's own, so that a
// learner's change of app/main.cpp changes nothing here.

#include "DemonstrationStory.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "FileBytes.h"
#include "RowName.h"

namespace {

namespace fs = std::filesystem;

// The six lines, as the fixture holds them.
std::string SixLines()
{
    return FileBytes(RESUME_CLONE_FIXTURES "/demonstration.out");
}

// `text` with its first `from` replaced by `to` (nothing where it holds
// none, which the test then tells), or each `from` where `every`.
std::string Replaced(std::string text, const std::string& from, const std::string& to, bool every = false)
{
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
        if (!every) {
            break;
        }
    }
    return text;
}

// The statements of app/main.cpp that the words read, in its order, and
// the Display of model/Resume.cpp.
constexpr const char* kMain = R"(int main()
{
    Resume* a = nullptr;
    Resume* b = nullptr;
    Resume* c = nullptr;
    try {
        a = new Resume("Ruvo");
        a->SetPersonalInfo(kMale, "29");
        a->SetWorkExperience("1999-10-10", "WC");
        b = static_cast<Resume*>(a->Clone());
        b->SetPersonalInfo(kFemale, "19");
        c = static_cast<Resume*>(a->Clone());
        c->SetWorkExperience("2000-10-10", "WD");
        a->Display();
        b->Display();
        c->Display();
    } catch (const std::bad_alloc&) {
    }
    delete a;
    delete b;
    delete c;
}
)";
constexpr const char* kDisplay = R"(void Resume::Display() const
{
    std::cout << name + " " + sex + " " + age << std::endl;
    std::cout << kWorkExperienceLabel + work->GetWorkDate() + " " + work->GetCompany() << std::endl;
}
)";

struct StoryRow {
    const char* what;
    const char* from;  // a piece of app/main.cpp, and what the learner wrote
    const char* to;    // in its place; then a second piece, if any
    const char* from2;
    const char* to2;
    const char* outFrom;      // a piece of the six lines, and what the edited
    const char* outTo;        // program prints in its place
    const char* key;          // the start of the one mistake's key
    const char* said;         // a piece of its words
    const char* unsaid = "";  // and one they must not hold, if any

    // How a failure message shows the row.
    friend void PrintTo(const StoryRow& row, std::ostream* out) { *out << row.what; }
};

class DemonstrationStoryTest : public testing::TestWithParam<StoryRow> {
public:
    DemonstrationStoryTest(const DemonstrationStoryTest&) = delete;
    DemonstrationStoryTest& operator=(const DemonstrationStoryTest&) = delete;
    DemonstrationStoryTest(DemonstrationStoryTest&&) = delete;
    DemonstrationStoryTest& operator=(DemonstrationStoryTest&&) = delete;

protected:
    // The files that the words read: app/main.cpp as the row edits it, and
    // the Display of model/Resume.cpp, in a folder of the row's own (each
    // test runs in a process of its own, beside others).
    DemonstrationStoryTest()
    {
        fs::create_directories(root / "app");
        fs::create_directories(root / "model");
        std::ofstream(root / "app" / "main.cpp", std::ios::binary) << edited;
        std::ofstream(root / "model" / "Resume.cpp", std::ios::binary) << kDisplay;
    }
    ~DemonstrationStoryTest() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // What the words say of the output that the row's program prints.
    [[nodiscard]] std::vector<demonstration_story::Finding> Told() const
    {
        const std::string expected = SixLines();
        return demonstration_story::Mistakes(expected, Replaced(expected, GetParam().outFrom, GetParam().outTo, true),
                                             (root / "app" / "main.cpp").generic_string());
    }

    const fs::path root =
        fs::temp_directory_path() / ("resume-clone-story-" + testing::PrintToString(GetParam()) + "-" +
                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string main = kMain;
    const std::string edited =
        Replaced(Replaced(main, GetParam().from2, GetParam().to2), GetParam().from, GetParam().to);
};

TEST_P(DemonstrationStoryTest, OneMistakeExplainsEveryLineThatDiffers)
{
    const StoryRow& row = GetParam();
    ASSERT_TRUE(edited != main || *row.from == '\0') << "the row's edit found nothing to change in the program";
    const std::vector<demonstration_story::Finding> found = Told();
    std::string all;
    for (const demonstration_story::Finding& finding : found) {
        all += finding.words + "\n";
    }
    ASSERT_EQ(found.size(), 1U) << all;
    const demonstration_story::Finding& mistake = found[0];
    EXPECT_TRUE(mistake.key.rfind(row.key, 0) == 0) << mistake.key << "\n" << mistake.words;
    EXPECT_NE(mistake.words.find(row.said), std::string::npos) << mistake.words;
    EXPECT_TRUE(*row.unsaid == '\0' || mistake.words.find(row.unsaid) == std::string::npos) << mistake.words;
}

// b's two lines then c's, as the six lines hold them, and the same printed
// the other way round.
constexpr const char* kBThenC = "Ruvo \xC5\xAE 19\n\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                                "1999-10-10 WC\nRuvo \xC4\xD0 29\n\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                                "2000-10-10 WD";
constexpr const char* kCThenB = "Ruvo \xC4\xD0 29\n\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                                "2000-10-10 WD\nRuvo \xC5\xAE 19\n\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                                "1999-10-10 WC";

const std::array kStories{
    // Display writes ", " after the name: every résumé's first line.
    StoryRow{"DisplaysASeparatorWrong", "", "", "", "", "Ruvo ", "Ruvo, ", "output-layout personal",
             "model/Resume.cpp:"},
    // b is cloned before a gets its work experience.
    StoryRow{"ClonesBBeforeAIsFilled", "        a->SetWorkExperience(\"1999-10-10\", \"WC\");\n", "",
             "        b = static_cast<Resume*>(a->Clone());\n",
             "        b = static_cast<Resume*>(a->Clone());\n        a->SetWorkExperience(\"1999-10-10\", \"WC\");\n",
             "1999-10-10 WC\nRuvo \xC4\xD0 29", " \nRuvo \xC4\xD0 29", "order-clone", "a->SetWorkExperience"},
    // b is printed before its own change.
    StoryRow{"PrintsBBeforeItsChange", "        b->SetPersonalInfo(kFemale, \"19\");\n",
             "        b->Display();\n        b->SetPersonalInfo(kFemale, \"19\");\n", "        b->Display();\n", "",
             "Ruvo \xC5\xAE 19", "Ruvo \xC4\xD0 29", "order-display b", "b->Display();"},
    // b's change made on a.
    StoryRow{"ChangesAWhereBWasMeant", "b->SetPersonalInfo(kFemale", "a->SetPersonalInfo(kFemale", "", "",
             "Ruvo \xC4\xD0 29\n", "Ruvo \xC5\xAE 19\n", "setter-for-other", "a->SetPersonalInfo(kFemale"},
    // c cloned from b, not from a.
    StoryRow{"ClonesCFromB", "c = static_cast<Resume*>(a->Clone())", "c = static_cast<Resume*>(b->Clone())", "", "",
             "WC\nRuvo \xC4\xD0 29", "WC\nRuvo \xC5\xAE 19", "output c personal", "b->Clone()"},
    // b and c exchanged before they are printed.
    StoryRow{"SwapsBAndC", "        a->Display();\n", "        std::swap(b, c);\n        a->Display();\n", "", "",
             kBThenC, kCThenB, "output-exchanged bc", "std::swap(b, c);"},
    // b's and c's Display calls in each other's places: the calls named.
    StoryRow{"PrintsCBeforeB", "        b->Display();\n        c->Display();\n",
             "        c->Display();\n        b->Display();\n", "", "", kBThenC, kCThenB, "output-other-resume",
             "c->Display();"},
    // b's two values given in each other's places: a's line, printed by
    // the same Display, is right, so Display is not blamed.
    StoryRow{"SwapsBsValues", "b->SetPersonalInfo(kFemale, \"19\")", "b->SetPersonalInfo(\"19\", kFemale)", "", "",
             "Ruvo \xC5\xAE 19", "Ruvo 19 \xC5\xAE", "output-order personal", "b->SetPersonalInfo(\"19\", kFemale)",
             "Resume::Display"},
};

INSTANTIATE_TEST_SUITE_P(Edits, DemonstrationStoryTest, testing::ValuesIn(kStories), RowName());

}  // namespace
