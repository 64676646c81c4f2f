// Where cloning pays: a résumé whose entries are of different kinds, a Job or
// a Course, each held through a pointer to their base class, Entry. To copy
// such a résumé, each entry must be copied as what it really is, a class that
// the résumé does not know; a virtual Clone lets each entry copy itself (C++
// Core Guidelines C.130). The last lines show the mistake that this prevents:
// an object copied by value into its base class keeps only the base's part
// (slicing).
//
// It prints plain ASCII, and it does not wait for a key before it ends.

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// An entry of a résumé, of a kind that only the entry itself knows.
//
// Entries are owned and destroyed through this class, so its destructor is
// public and virtual (C.35): destroying a Job through an Entry runs Job's
// destructor. Its copy and move are not public (C.67): a copy by value would
// keep only this part, so `Entry copy = job;` does not compile. Clone copies
// instead; the derived classes build their copies with the protected copy
// constructor. Clone returns a std::unique_ptr<Entry> in every class: a
// covariant return type works only with raw pointers and references.
class Entry {
public:
    virtual ~Entry() = default;
    Entry(Entry&&) = delete;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;

    // A copy of this entry, of its own class; the caller owns it.
    [[nodiscard]] virtual std::unique_ptr<Entry> Clone() const = 0;
    // The entry's kind and contents, as a line of the résumé shows them.
    [[nodiscard]] virtual std::string Describe() const = 0;

protected:
    Entry() = default;
    Entry(const Entry&) = default;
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

// The same two kinds of entry with a base class that can be copied by value,
// as any class can unless it says otherwise: the design that Entry rules out.
// Copying a job into a variable of the base class copies only the base's
// part. The copy is an object of the base class, so even a virtual call on it
// runs the base's function.
namespace sliceable {

class Entry {
public:
    explicit Entry(std::string newDate) : date(std::move(newDate)) {}
    virtual ~Entry() = default;
    Entry(const Entry&) = default;
    Entry& operator=(const Entry&) = default;
    Entry(Entry&&) = default;
    Entry& operator=(Entry&&) = default;

    [[nodiscard]] virtual std::string Describe() const { return "Entry " + date; }

protected:
    [[nodiscard]] const std::string& Date() const { return date; }

private:
    std::string date;
};

class Job final : public Entry {
public:
    Job(std::string newDate, std::string newCompany) : Entry(std::move(newDate)), company(std::move(newCompany)) {}

    [[nodiscard]] std::string Describe() const override { return "Job " + Date() + " " + company; }

private:
    std::string company;
};

}  // namespace sliceable

}  // namespace

int main()
{
    Resume a("Ruvo");
    a.Add(std::make_unique<Job>("1999-10-10", "WC"));
    a.Add(std::make_unique<Course>("2001-06-30", "Evening C++"));

    // b is made by the copy constructor, which clones every entry. The résumé
    // knows its entries only as Entry: dynamic_cast asks at run time whether
    // one is a Job, and gives nullptr when it is not. A static_cast to the
    // wrong class would be undefined behaviour instead.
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

    // The lines end in '\n' (C++ Core Guidelines SL.io.50) and leave here, at
    // once, before the résumés are destroyed: a Clone made shallow crashes in
    // their destructors, and the lines then still show the shared entry.
    std::cout.flush();
}
