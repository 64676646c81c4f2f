// Where cloning pays: a résumé whose entries are of different kinds, a Job or
// a Course, each held through a pointer to their base class, Entry. To copy
// such a résumé, each entry must be copied as what it really is, a class that
// the résumé does not know; a virtual Clone lets each entry copy itself (C++
// Core Guidelines C.130). The last lines show the two mistakes that Entry
// rules out, made with a base class that allows them: a Job copied by value
// into its base class keeps only the base's part (slicing), and a Job
// assigned a Course through a reference to its base class takes the Course's
// part of the base and keeps the rest of its own (a partial assignment).
//
// It prints plain ASCII, and it does not wait for a key before it ends.

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// An entry of a résumé, of a kind that only the entry itself knows.
//
// Entry is abstract: Clone and Describe have no body here, so no object of
// this class can exist. That alone stops a Job from being copied by value
// into an Entry: `Entry copy = job;` does not compile, whatever the copy
// constructor says. What it does not stop is a partial assignment through a
// reference, `Entry& r = job; r = course;`, which would assign only the
// Entry part of the Job. Entry's part is empty, but a base that holds data
// (sliceable::Entry below holds the date) would leave a Job with a Course's
// date. So the assignments are deleted, and the static_asserts after Course
// fail the build if one comes back.
//
// The copy and move constructors are protected, as C.130's base has them:
// nothing outside can copy or move an Entry (C.67), and the derived classes
// build their own on them. Job's Clone copies with Job's copy constructor,
// and Job's move constructor moves its strings and cannot throw; were
// Entry's move deleted, Job's would be too, and a Job that is moved would be
// copied. C.130 keeps the assignments protected as well, for a derived class
// that assigns its own kind; no entry is ever assigned here, so they are
// deleted, for the derived classes too.
//
// Entries are owned and destroyed through this class, so its destructor is
// public and virtual (C.35). Clone returns a std::unique_ptr<Entry> in every
// class: a covariant return type works only with raw pointers and
// references (clone-forms.cpp shows the form that has one).
class Entry {
public:
    virtual ~Entry() = default;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;

    // A copy of this entry, of its own class; the caller owns it.
    [[nodiscard]] virtual std::unique_ptr<Entry> Clone() const = 0;
    // The entry's kind and contents, as a line of the résumé shows them.
    [[nodiscard]] virtual std::string Describe() const = 0;

protected:
    Entry() = default;
    Entry(const Entry&) = default;
    Entry(Entry&&) noexcept = default;
};

// Work at a company, from a date.
class Job final : public Entry {
public:
    Job(std::string newDate, std::string newCompany) : date(std::move(newDate)), company(std::move(newCompany)) {}

    void Set(std::string newDate, std::string newCompany)
    {
        date = std::move(newDate);
        company = std::move(newCompany);
    }

    [[nodiscard]] std::unique_ptr<Entry> Clone() const override { return std::make_unique<Job>(*this); }
    [[nodiscard]] std::string Describe() const override { return "Job " + date + " " + company; }

private:
    std::string date;
    std::string company;
};

// A course taken: the date it ended, and its title.
class Course final : public Entry {
public:
    Course(std::string newDate, std::string newTitle) : date(std::move(newDate)), title(std::move(newTitle)) {}

    void Set(std::string newDate, std::string newTitle)
    {
        date = std::move(newDate);
        title = std::move(newTitle);
    }

    [[nodiscard]] std::unique_ptr<Entry> Clone() const override { return std::make_unique<Course>(*this); }
    [[nodiscard]] std::string Describe() const override { return "Course " + date + " " + title; }

private:
    std::string date;
    std::string title;
};

static_assert(!std::is_assignable_v<Entry&, const Course&> && !std::is_assignable_v<Entry&, Course&&>,
              "Entry& r = job; r = course; would assign only the Entry part of the Job: Entry's assignments must "
              "stay deleted");
static_assert(std::is_nothrow_move_constructible_v<Job>,
              "a Job that is moved must be moved, not copied: Entry's protected move constructor lets Job have one");
static_assert(std::is_final_v<Job> && std::is_final_v<Course>,
              "a class derived from Job or Course that does not write its own Clone compiles, and is cloned as its "
              "base (clone-forms.cpp): nothing may derive from them");

// A person's résumé: a name and entries of any kind, each owned alone.
//
// The copy that the compiler would write does not compile, since a
// std::unique_ptr cannot be copied; this one clones every entry. A move hands
// the entries over and copies none.
class Resume {
public:
    explicit Resume(std::string newName) : name(std::move(newName)) {}

    Resume(const Resume& other) : name(other.name)
    {
        entries.reserve(other.entries.size());
        std::transform(other.entries.begin(), other.entries.end(), std::back_inserter(entries),
                       [](const std::unique_ptr<Entry>& entry) { return entry->Clone(); });
    }

    // Copy and swap: the whole copy is made first; if a Clone throws, this
    // résumé stays as it was.
    Resume& operator=(const Resume& other)
    {
        Resume copy(other);
        swap(*this, copy);
        return *this;
    }

    Resume(Resume&&) noexcept = default;
    Resume& operator=(Resume&&) noexcept = default;
    ~Resume() = default;

    friend void swap(Resume& left, Resume& right) noexcept
    {
        using std::swap;
        swap(left.name, right.name);
        swap(left.entries, right.entries);
    }

    void Add(std::unique_ptr<Entry> entry) { entries.push_back(std::move(entry)); }

    // The entry at `index`, known only as an Entry.
    [[nodiscard]] Entry& EntryAt(std::size_t index) { return *entries.at(index); }

    // A line with the label and the name, then a line for each entry.
    void Display(const std::string& label) const
    {
        std::cout << label << ": " << name << '\n';
        for (const auto& entry : entries) {
            std::cout << "  " << entry->Describe() << '\n';
        }
    }

private:
    std::string name;
    std::vector<std::unique_ptr<Entry>> entries;
};

// The same two kinds of entry, with a base class that allows both mistakes.
// It differs from Entry in three things only, each of them one that the
// mistakes need: it is concrete (its functions have bodies), so an object of
// it can exist; its copy and move operations are public, as the compiler
// writes them for a class that says nothing; and it holds the date, so that
// the base part of a Job has something in it.
//
// Copying a Job into a variable of this class copies only that part, and
// the copy is an object of this class, so even a virtual call on it runs
// this class's function: that is slicing. Assigning a Course to a Job
// through a reference to this class runs this class's assignment, which
// also knows only that part: the Job takes the Course's date and keeps its
// company.
namespace sliceable {

class Entry {
public:
    virtual ~Entry() = default;
    Entry(const Entry&) = default;
    Entry& operator=(const Entry&) = default;
    Entry(Entry&&) noexcept = default;
    Entry& operator=(Entry&&) noexcept = default;

    [[nodiscard]] virtual std::unique_ptr<Entry> Clone() const { return std::make_unique<Entry>(*this); }
    [[nodiscard]] virtual std::string Describe() const { return "Entry " + date; }

protected:
    explicit Entry(std::string newDate) : date(std::move(newDate)) {}

    [[nodiscard]] const std::string& Date() const { return date; }

private:
    std::string date;
};

class Job final : public Entry {
public:
    Job(std::string newDate, std::string newCompany) : Entry(std::move(newDate)), company(std::move(newCompany)) {}

    [[nodiscard]] std::unique_ptr<Entry> Clone() const override { return std::make_unique<Job>(*this); }
    [[nodiscard]] std::string Describe() const override { return "Job " + Date() + " " + company; }

private:
    std::string company;
};

class Course final : public Entry {
public:
    Course(std::string newDate, std::string newTitle) : Entry(std::move(newDate)), title(std::move(newTitle)) {}

    [[nodiscard]] std::unique_ptr<Entry> Clone() const override { return std::make_unique<Course>(*this); }
    [[nodiscard]] std::string Describe() const override { return "Course " + Date() + " " + title; }

private:
    std::string title;
};

}  // namespace sliceable

}  // namespace

int main()
{
    Resume a("Ruvo");
    a.Add(std::make_unique<Job>("1999-10-10", "WC"));
    a.Add(std::make_unique<Course>("2001-06-30", "Evening C++"));

    // b is made by the copy constructor, which clones every entry. Set is a
    // Job's own, and the résumé knows its entries only as Entry, so the
    // program asks: dynamic_cast checks at run time whether one is a Job, and
    // gives nullptr when it is not. A static_cast to the wrong class would be
    // undefined behaviour instead. What every kind can do is better a virtual
    // function, as Describe is, than a cast (C++ Core Guidelines C.153).
    Resume b = a;
    if (auto* job = dynamic_cast<Job*>(&b.EntryAt(0))) {
        job->Set("2000-10-10", "WD");
    }

    // c is assigned a, by copy and swap, and its course is changed.
    Resume c("Nobody");
    c = a;
    if (auto* course = dynamic_cast<Course*>(&c.EntryAt(1))) {
        course->Set("2002-06-30", "Weekend C++");
    }

    a.Display("a, the original");
    b.Display("b, copied from a, its job changed");
    c.Display("c, assigned from a, its course changed");
    const bool courseIsAJob = dynamic_cast<Job*>(&a.EntryAt(1)) != nullptr;
    std::cout << "dynamic_cast<Job*> of a's course: " << (courseIsAJob ? "a Job" : "nullptr, it is not a Job") << '\n';

    const sliceable::Job job("1999-10-10", "WC");
    // The mistake, made on purpose; clang-tidy names it, and offers a
    // reference instead, which would copy nothing and so slice nothing.
    // NOLINTNEXTLINE(cppcoreguidelines-slicing,performance-unnecessary-copy-initialization)
    const sliceable::Entry sliced = job;
    std::cout << "a Job: " << job.Describe() << '\n';
    std::cout << "the Job copied by value into its base class: " << sliced.Describe() << '\n';

    // The other mistake, made on purpose: a partial assignment. clang-tidy
    // names it as slicing too, since only the base's part of the Course is
    // copied.
    sliceable::Job assigned("1999-10-10", "WC");
    const sliceable::Course course("2001-06-30", "Evening C++");
    sliceable::Entry& entry = assigned;
    entry = course;  // NOLINT(cppcoreguidelines-slicing)
    std::cout << "a Job assigned a Course through a reference to its base class: " << assigned.Describe() << '\n';

    // The lines end in '\n' (C++ Core Guidelines SL.io.50) and leave here, at
    // once, before the résumés are destroyed: a Clone made shallow crashes in
    // their destructors, and the lines then still show the shared entry.
    std::cout.flush();
}
