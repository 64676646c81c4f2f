// The résumé of copy-by-hand.cpp with its entry owned by a std::unique_ptr
// in place of a raw pointer: the bridge from the program's raw owning
// pointers to everyday C++. The unique_ptr releases the entry, so the
// destructor is the compiler's; the copy constructor still clones the entry,
// since a unique_ptr cannot be copied; and the moves, which hand the entry
// over, are the compiler's too, and cannot throw. main makes the résumés
// with std::make_unique, as main.cpp makes them with new, and has no new and
// no delete (C++ Core Guidelines R.11). It prints the program's six lines,
// then what moves leave behind, and a résumé that cannot be copied or moved
// at all, returned from a function all the same.
//
// Unlike the program, it does not wait for a key before it ends.

#include <iostream>
#include <memory>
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

// A person's résumé, which owns its entry alone through `work`.
//
// What a move leaves behind: a résumé moved from has no entry (`work` is
// null) and strings of no particular value. It may be destroyed or assigned
// a whole résumé, which makes it whole again, and HasEntry may ask; nothing
// else, since every other function reads *work. Every résumé that was not
// moved from has an entry.
class Resume {
public:
    explicit Resume(std::string newName) : name(std::move(newName)), work(std::make_unique<WorkExperience>()) {}

    // A deep copy: the entry is copied into one of the copy's own. The copy
    // that the compiler would write does not compile, since a unique_ptr
    // cannot be copied.
    Resume(const Resume& other)
        : name(other.name), sex(other.sex), age(other.age), work(std::make_unique<WorkExperience>(*other.work))
    {
    }

    // A whole copy is made first, then moved in: if the copy throws, this
    // résumé stays as it was, and a résumé assigned to itself stays whole.
    Resume& operator=(const Resume& other)
    {
        *this = Resume(other);
        return *this;
    }

    // The entry changes hands: nothing is allocated, so nothing can throw.
    // A résumé moved into itself stays valid (C.65): it keeps its entry, as
    // a unique_ptr moved into itself keeps what it owns, and its strings
    // keep some value.
    Resume(Resume&&) noexcept = default;
    Resume& operator=(Resume&&) noexcept = default;

    // The unique_ptr releases the entry. A destructor must not fail (C.36);
    // this one is noexcept without saying so, since the destructors of all
    // its members are (C.37).
    ~Resume() = default;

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

    // False only for a résumé moved from.
    [[nodiscard]] bool HasEntry() const noexcept { return work != nullptr; }

    // Prints two lines: name, sex and age, then the work experience.
    void Display() const
    {
        std::cout << name << ' ' << sex << ' ' << age << '\n';
        std::cout << kWorkExperienceLabel << work->workDate << ' ' << work->company << '\n';
    }

private:
    std::string name;
    std::string sex;
    std::string age;
    std::unique_ptr<WorkExperience> work;
};

// A std::vector that grows moves its elements when their move cannot throw
// (std::move_if_noexcept), so a std::vector<Resume> hands each entry over,
// where copy-by-hand.cpp's is copied.
static_assert(std::is_same_v<decltype(std::move_if_noexcept(std::declval<Resume&>())), Resume&&>,
              "a std::vector<Resume> that grows would copy each résumé deeply: Resume's move must be noexcept");

// A résumé that cannot be copied or moved at all, as the program's cannot.
class PinnedResume {
public:
    explicit PinnedResume(std::string newName) : name(std::move(newName)) {}
    PinnedResume(const PinnedResume&) = delete;
    PinnedResume& operator=(const PinnedResume&) = delete;
    PinnedResume(PinnedResume&&) = delete;
    PinnedResume& operator=(PinnedResume&&) = delete;
    ~PinnedResume() = default;

    [[nodiscard]] const std::string& Name() const { return name; }

private:
    std::string name;
};

// Returns a prvalue: since C++17 it initialises the caller's object itself,
// so no copy or move is made, and none needs to exist.
PinnedResume MakePinned()
{
    return PinnedResume("Ruvo");
}

const char* YesOrNo(bool value)
{
    return value ? "yes" : "no";
}

}  // namespace

int main()
{
    // Each résumé is owned by a std::unique_ptr, which deletes it at the end
    // of main: no new and no delete here.
    const auto a = std::make_unique<Resume>("Ruvo");
    a->SetPersonalInfo(kMale, "29");
    a->SetWorkExperience("1999-10-10", "WC");

    // b is a copy of *a, made by the copy constructor, which clones the entry.
    const auto b = std::make_unique<Resume>(*a);
    b->SetPersonalInfo(kFemale, "19");

    auto c = std::make_unique<Resume>(*a);
    c->SetWorkExperience("2000-10-10", "WD");

    a->Display();
    b->Display();
    c->Display();
    // The six lines leave now: a copy made shallow crashes below, at a
    // second release of the shared entry, and they still show the sharing.
    std::cout << std::flush;

    // Moving a résumé hands its entry over and leaves it without one;
    // assigning it a whole résumé makes it whole again.
    Resume taken = std::move(*b);
    std::cout << "after taken = std::move(*b): b has an entry: " << YesOrNo(b->HasEntry())
              << "; taken has one: " << YesOrNo(taken.HasEntry()) << '\n';
    *b = taken;
    std::cout << "after *b = taken: b has an entry: " << YesOrNo(b->HasEntry()) << '\n';

    // Moving the owner hands the résumé over: c is null, the résumé intact.
    // A std::unique_ptr moved from is null, by the standard, so reading c
    // is what the line means to show.
    const std::unique_ptr<Resume> owner = std::move(c);
    // cppcheck-suppress accessMoved
    std::cout << "after owner = std::move(c): c is null: " << YesOrNo(c == nullptr)
              << "; owner's has an entry: " << YesOrNo(owner->HasEntry()) << '\n';

    const PinnedResume pinned = MakePinned();
    std::cout << "returned with no copy and no move: " << pinned.Name() << '\n';
}
