// The résumé of the demonstration with its work experience held, as in the
// model, through a raw pointer that it owns, and copied by a copy constructor
// and a copy assignment written by hand. The ones that the compiler would
// write copy the pointer: two résumés would share one entry and both release
// it. So a class that owns through a pointer writes its destructor, its copy
// constructor and its copy assignment itself (the rule of three). It prints
// the same six lines as the program.
//
// Each line ends with std::endl, as in the program, which flushes it: make a
// copy shallow here and the run crashes at its end, at the second release of
// the shared entry, and the flushed lines still show the sharing. Unlike the
// program, it does not wait for a key before it ends.

#include <iostream>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// "男" (male) in GBK
constexpr const char* kMale = "\xC4\xD0";
// "女" (female) in GBK
constexpr const char* kFemale = "\xC5\xAE";
// "工作经历：" (work experience, then a full-width colon) in GBK
constexpr const char* kWorkExperienceLabel = "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA";

// Where and when the person worked: two strings, which copy their text.
struct WorkExperience {
    std::string workDate;
    std::string company;
};

// A person's résumé, which owns its work entry alone through `work`. `work`
// is never null: that is the class's promise, on which every function here
// stands, reading *work with no check.
//
// It declares no move operations, and the compiler declares none for it
// either, since it has a user-declared destructor and copy operations: a
// résumé that could be moved is copied instead, which is right, only slower.
// A move constructor and a move assignment would make it the rule of five,
// and a move must leave the résumé it moves from one that keeps the promise.
// A move that steals the pointer,
// `work(std::exchange(other.work, nullptr))`, cannot throw, but leaves a
// résumé with no entry: the copy constructor, SetWorkExperience and Display
// would then each have to check for null, and the promise would be gone. A move that leaves a new, empty
// entry behind keeps the promise, but it allocates, so it may throw, and a
// std::vector would not use it (see after the class).
// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): the rule of three, on purpose
class Resume {
public:
    explicit Resume(std::string newName) : name(std::move(newName)), work(new WorkExperience()) {}

    // A deep copy: the strings copy their text, and the entry is copied into
    // one of the copy's own. `work` is the last member, so if its copy throws,
    // the strings already made are destroyed and nothing leaks.
    Resume(const Resume& other)
        : name(other.name), sex(other.sex), age(other.age), work(new WorkExperience(*other.work))
    {
    }

    // Copy and swap: the copy constructor makes a whole copy first, and only
    // then is it swapped in; the entry this résumé had leaves with the copy,
    // which releases it. If the copy throws, this résumé stays as it was, and
    // a résumé assigned to itself swaps in an equal copy of itself.
    Resume& operator=(const Resume& other)
    {
        Resume copy(other);
        swap(*this, copy);
        return *this;
    }

    ~Resume() { delete work; }

    friend void swap(Resume& left, Resume& right) noexcept
    {
        using std::swap;
        swap(left.name, right.name);
        swap(left.sex, right.sex);
        swap(left.age, right.age);
        swap(left.work, right.work);
    }

    void SetPersonalInfo(std::string newSex, std::string newAge)
    {
        sex = std::move(newSex);
        age = std::move(newAge);
    }

    void SetWorkExperience(std::string workDate, std::string company)
    {
        work->workDate = std::move(workDate);
        work->company = std::move(company);
    }

    // Prints two lines: name, sex and age, then the work experience.
    void Display() const
    {
        std::cout << name << ' ' << sex << ' ' << age << std::endl;
        std::cout << kWorkExperienceLabel << work->workDate << ' ' << work->company << std::endl;
    }

private:
    std::string name;
    std::string sex;
    std::string age;
    WorkExperience* work;
};

// A std::vector that grows moves its elements into its new storage when their
// move cannot throw, or when they cannot be copied at all; it copies them
// when their move may throw and a copy exists (std::move_if_noexcept). A copy
// that throws leaves the old elements as they were, and the vector too; a
// move that throws halfway has already changed some of them. Resume can be
// copied and has no move that cannot throw, so a std::vector<Resume> copies
// each résumé, entry and all, every time it grows.
static_assert(std::is_same_v<decltype(std::move_if_noexcept(std::declval<Resume&>())), const Resume&>,
              "a std::vector<Resume> that grows copies each résumé deeply: Resume has no noexcept move, since a "
              "move that cannot throw would leave a résumé without an entry");

}  // namespace

int main()
{
    Resume a("Ruvo");
    a.SetPersonalInfo(kMale, "29");
    a.SetWorkExperience("1999-10-10", "WC");

    // b is made by the copy constructor, and gets other personal data.
    Resume b = a;
    b.SetPersonalInfo(kFemale, "19");

    // c starts as a résumé of its own and is then assigned a: the assignment
    // replaces all of c, name, personal data and entry, with a copy of a's,
    // and releases the entry that c had. Then c gets other work experience;
    // a's stays.
    Resume c("Nobody");
    c = a;
    c.SetWorkExperience("2000-10-10", "WD");

    a.Display();
    b.Display();
    c.Display();

    // A résumé assigned to itself stays whole, and its destructor releases its
    // entry once. Here it is through a reference, as it comes about in real
    // code (items[i] = items[j] when i and j are equal). It comes after the
    // lines, so that a copy constructor made shallow still shows in them: copy
    // and swap stands on the copy constructor, and would then release the
    // entry that c shares before the lines were printed.
    const Resume& sameAsC = c;
    c = sameAsC;
}
