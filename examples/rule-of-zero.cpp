// The résumé of the demonstration with its work experience held by value, as a
// plain member, and copied by the copy constructor that the compiler writes. A
// member that is a value is copied with the object that holds it, so that copy
// is already deep: the résumé declares no copy, no destructor and no cloning
// of its own (the rule of zero, C++ Core Guidelines C.20). It prints the same
// six lines as the program.
//
// Unlike the program, it does not wait for a key before it ends: it is run
// from a terminal, where no window closes behind it.

#include <iostream>
#include <string>
#include <utility>

namespace {

// "男" (male) in GBK
constexpr const char* kMale = "\xC4\xD0";
// "女" (female) in GBK
constexpr const char* kFemale = "\xC5\xAE";
// "工作经历：" (work experience, then a full-width colon) in GBK
constexpr const char* kWorkExperienceLabel = "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA";

// Where and when the person worked. Two strings that vary freely, so a struct;
// a copy of it copies both texts.
struct WorkExperience {
    std::string workDate;
    std::string company;
};

// A person's résumé: name, sex and age, and one work-history entry. Every
// member is a value, so each copy of a résumé has an entry of its own.
class Resume {
public:
    explicit Resume(std::string newName) : name(std::move(newName)) {}

    void SetPersonalInfo(std::string newSex, std::string newAge)
    {
        sex = std::move(newSex);
        age = std::move(newAge);
    }

    void SetWorkExperience(std::string workDate, std::string company)
    {
        work = {std::move(workDate), std::move(company)};
    }

    // Prints two lines: name, sex and age, then the work experience. They end
    // in '\n' (C++ Core Guidelines SL.io.50), not std::endl: nothing here can
    // end the run before main returns, which flushes std::cout, so a flush at
    // each line, which the program keeps for the runs that crash, buys nothing.
    void Display() const
    {
        std::cout << name << ' ' << sex << ' ' << age << '\n';
        std::cout << kWorkExperienceLabel << work.workDate << ' ' << work.company << '\n';
    }

private:
    std::string name;
    std::string sex;
    std::string age;
    WorkExperience work;
};

}  // namespace

int main()
{
    Resume a("Ruvo");
    a.SetPersonalInfo(kMale, "29");
    a.SetWorkExperience("1999-10-10", "WC");

    // b is a copy of a, made by the compiler's copy constructor, and gets
    // other personal data.
    Resume b = a;
    b.SetPersonalInfo(kFemale, "19");

    // c is another copy of a, and gets other work experience; a's stays.
    Resume c = a;
    c.SetWorkExperience("2000-10-10", "WD");

    a.Display();
    b.Display();
    c.Display();
}
