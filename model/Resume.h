#pragma once

#include <string>

#include "ICloneable.h"
#include "WorkExperience.h"

// A person's résumé: name, sex, age and one work-history entry.
//
// Each résumé owns its entry alone, and Clone is deep: the copy gets an entry
// of its own, so changing the copy never changes the résumé it came from.
// Clone is the only way to copy a résumé; a member-wise copy would share the
// entry and delete it twice, so the copy operations are deleted.
class Resume final : public ICloneable {
public:
    explicit Resume(std::string newName);
    ~Resume();

    Resume(const Resume&) = delete;
    Resume& operator=(const Resume&) = delete;
    Resume(Resume&&) = delete;
    Resume& operator=(Resume&&) = delete;

    // All or nothing: each setter's strings are made before it runs (they are
    // its parameters), and it only moves them in, which cannot fail. So a
    // call that runs out of memory leaves the résumé as it was.
    void SetPersonalInfo(std::string newSex, std::string newAge);
    void SetWorkExperience(std::string workDate, std::string company);

    // Prints two lines to standard output: name, sex and age, then the work
    // experience. Each line is built whole, written in one piece and ended
    // by std::endl, so that it reaches the console whole and at once, even
    // if the program crashes later.
    void Display() const;

    // A deep copy: same personal data, and a clone of the work entry.
    [[nodiscard]] ICloneable* Clone() const override;

private:
    // Starts a copy with a clone of the given entry; the entry stays with its
    // owner. Only Clone makes résumés this way.
    explicit Resume(const WorkExperience* workToCopy);

    std::string name;
    std::string sex;
    std::string age;
    // Never null: each constructor gives it an entry, and only the destructor
    // deletes it.
    WorkExperience* work;
};
