// Shows that cloning a résumé is deep: two clones of one résumé are changed in
// different ways, and printing all three shows that each change stayed in the
// résumé it was made on.

#include <iostream>
#include <new>

#include "Resume.h"

namespace {

// "男" (male) in GBK
constexpr const char* kMale = "\xC4\xD0";
// "女" (female) in GBK
constexpr const char* kFemale = "\xC5\xAE";

}  // namespace

int main()
{
    // The three résumés start as null, so that the deletes below release
    // exactly those that were made, however far the run got.
    Resume* a = nullptr;
    Resume* b = nullptr;
    Resume* c = nullptr;
    bool memoryExhausted = false;

    try {
        a = new Resume("Ruvo");
        a->SetPersonalInfo(kMale, "29");
        a->SetWorkExperience("1999-10-10", "WC");

        // b starts with a copy of a's work experience, and gets new personal data.
        b = static_cast<Resume*>(a->Clone());
        b->SetPersonalInfo(kFemale, "19");

        // c is cloned from a too, and gets new work experience.
        c = static_cast<Resume*>(a->Clone());
        c->SetWorkExperience("2000-10-10", "WD");

        a->Display();
        b->Display();
        c->Display();
    } catch (const std::bad_alloc&) {
        // The lines printed so far stay; the rest cannot be made.
        memoryExhausted = true;
    }

    delete a;
    delete b;
    delete c;

    if (memoryExhausted) {
        std::cerr << "resume-clone: memory exhausted" << std::endl;
    }

    // The six lines are all this program makes, so losing them is a failure.
    // Each line was flushed by std::endl, so a failed write is in the stream's
    // state already; this flush is a safeguard for any byte still buffered.
    const bool printed = !std::cout.flush().fail();
    if (!printed) {
        std::cerr << "resume-clone: cannot write to standard output" << std::endl;
    }

    // Keep the console open until a character comes in (at a console, a whole
    // line) or input ends.
    std::cin.get();
    return memoryExhausted || !printed ? 1 : 0;
}
