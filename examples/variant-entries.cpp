// The résumé of polymorphic-clone.cpp, with entries of the same two kinds,
// held by value: a std::vector<std::variant<Job, Course>>. A variant holds
// an object of one of the types that it names, inside itself, and a copy of
// the variant copies that object as what it is. Every member's own copy is
// deep, so the copy that the compiler writes for the résumé is deep too: no
// Clone, no new, no delete, no copy written by hand (the rule of zero, C++
// Core Guidelines C.20), and no pointer to cast.
//
// What it costs against the virtual Clone: the kinds are a closed set, named
// in the variant's type, and every visit names them all. A new kind of entry
// means a new variant type, a new function in every visitor, and every file
// that uses them compiled again; code that knows only the variant cannot add
// a kind of its own. In return the compiler checks each visit: a visitor
// that leaves a kind out does not compile. Each entry takes the room of the
// largest kind.
//
// It prints plain ASCII, and it does not wait for a key before it ends.

#include <cstddef>
#include <iostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Work at a company, from a date.
struct Job {
    std::string date;
    std::string company;
};

// A course taken: the date it ended, and its title.
struct Course {
    std::string date;
    std::string title;
};

// An entry of a résumé: a Job or a Course, and nothing else.
using Entry = std::variant<Job, Course>;

// The entry's kind and contents, as a line of the résumé shows them: one
// function for each kind, of which std::visit calls the one for the kind
// that the entry holds.
struct Describe {
    std::string operator()(const Job& job) const { return "Job " + job.date + " " + job.company; }
    std::string operator()(const Course& course) const { return "Course " + course.date + " " + course.title; }
};

// A person's résumé: a name and entries of either kind, each held by value.
class Resume {
public:
    explicit Resume(std::string newName) : name(std::move(newName)) {}

    void Add(Entry entry) { entries.push_back(std::move(entry)); }

    // The entry at `index`, of whichever kind it holds.
    [[nodiscard]] Entry& EntryAt(std::size_t index) { return entries.at(index); }

    // A line with the label and the name, then a line for each entry.
    void Display(const std::string& label) const
    {
        std::cout << label << ": " << name << '\n';
        for (const Entry& entry : entries) {
            std::cout << "  " << std::visit(Describe{}, entry) << '\n';
        }
    }

private:
    std::string name;
    std::vector<Entry> entries;
};

}  // namespace

int main()
{
    Resume a("Ruvo");
    a.Add(Job{"1999-10-10", "WC"});
    a.Add(Course{"2001-06-30", "Evening C++"});

    // b is made by the compiler's copy constructor, which copies the vector,
    // and so each variant, and so the Job or Course inside it. std::get_if
    // asks the variant whether it holds a Job, and gives nullptr when it
    // does not: no cast, and no run-time type information.
    Resume b = a;
    if (auto* job = std::get_if<Job>(&b.EntryAt(0))) {
        *job = Job{"2000-10-10", "WD"};
    }

    // c is assigned a by the compiler's copy assignment, and its course is
    // changed.
    Resume c("Nobody");
    c = a;
    if (auto* course = std::get_if<Course>(&c.EntryAt(1))) {
        *course = Course{"2002-06-30", "Weekend C++"};
    }

    a.Display("a, the original");
    b.Display("b, copied from a, its job changed");
    c.Display("c, assigned from a, its course changed");
    const bool courseIsAJob = std::get_if<Job>(&a.EntryAt(1)) != nullptr;
    std::cout << "std::get_if<Job> of a's course: " << (courseIsAJob ? "a Job" : "nullptr, it holds a Course") << '\n';
}
