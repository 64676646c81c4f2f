// Two other ways to write the virtual Clone of polymorphic-clone.cpp, and the
// mistake that a class which is not final leaves open:
//
// - the non-virtual interface: a public Clone that is not virtual, over a
//   private virtual DoClone that each class overrides with its own return
//   type, so that a Job's Clone gives a std::unique_ptr<Job> and the caller
//   needs no cast;
// - a class template that writes both for any class derived from it and
//   named in it, `class Course final : public Cloneable<Course>` (the
//   curiously recurring template pattern, CRTP);
// - a Job that is not final, and a PartTimeJob derived from it that does not
//   write its own Clone: it compiles without a warning, and is cloned as a
//   Job;
// - a handle: a class that holds an entry of any kind as a value, and whose
//   copy clones what it holds, so that a résumé made of handles copies
//   deeply with the copy that the compiler writes.
//
// It prints plain ASCII, and it does not wait for a key before it ends.

#include <cassert>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

namespace nvi {

// An entry of a résumé, copied through Clone, which is not virtual: each
// class says how it is copied in DoClone, which is. In all else it is
// polymorphic-clone.cpp's Entry: abstract, its assignments deleted, its
// constructors protected.
class Entry {
public:
    virtual ~Entry() = default;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;

    // A copy of this entry, of its own class; the caller owns it. Every
    // clone made through an Entry& passes here, so it can check at run time
    // what `final` checks at compile time: a class that forgot its own
    // DoClone gives a copy of another class, and, where assertions are on
    // (no NDEBUG), stops here the first time it is cloned.
    [[nodiscard]] std::unique_ptr<Entry> Clone() const
    {
        std::unique_ptr<Entry> copy(DoClone());
        [[maybe_unused]] const Entry& made = *copy;  // read by the assert alone
        assert(typeid(made) == typeid(*this) && "a class derived from this entry's class has no DoClone of its own");
        return copy;
    }
    // The entry's kind and contents, as a line of the résumé shows them.
    [[nodiscard]] virtual std::string Describe() const = 0;

protected:
    Entry() = default;
    Entry(const Entry&) = default;
    Entry(Entry&&) noexcept = default;

private:
    // A new copy of this entry, for its caller to own at once. It returns a
    // raw pointer so that each class may return a pointer to its own (a
    // covariant return type must be a pointer or a reference), and it is
    // private so that only the Clones call it, and hand the copy at once to
    // a std::unique_ptr.
    [[nodiscard]] virtual Entry* DoClone() const = 0;
};

// Written by hand: its DoClone returns a Job*, so its own Clone, which
// hides Entry's, gives a std::unique_ptr<Job>.
class Job final : public Entry {
public:
    Job(std::string newDate, std::string newCompany) : date(std::move(newDate)), company(std::move(newCompany)) {}

    void Set(std::string newDate, std::string newCompany)
    {
        date = std::move(newDate);
        company = std::move(newCompany);
    }

    [[nodiscard]] std::unique_ptr<Job> Clone() const { return std::unique_ptr<Job>(DoClone()); }
    [[nodiscard]] std::string Describe() const override { return "Job " + date + " " + company; }

private:
    [[nodiscard]] Job* DoClone() const override { return new Job(*this); }

    std::string date;
    std::string company;
};

// Writes Job's two functions for the class Derived that derives from it.
// Its DoClone returns an Entry*, not a Derived*: it is declared while
// Derived is still being defined, since Cloneable<Derived> is Derived's
// base, and a covariant return type must name a complete class. The Clone
// gives a Derived all the same, since by the time it is called Derived is
// complete. The constructor is private, and Derived a friend, so that only
// the class named can derive from it:
// `class Course final : public Cloneable<Job>` does not compile.
template <typename Derived> class Cloneable : public Entry {
public:
    [[nodiscard]] std::unique_ptr<Derived> Clone() const
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

private:
    Cloneable() = default;
    friend Derived;

    [[nodiscard]] Entry* DoClone() const override
    {
        static_assert(std::is_final_v<Derived>,
                      "a class derived from the one that Cloneable names would be cloned as that one: make it final");
        return Clone().release();
    }
};

// Its Clone and DoClone are Cloneable's.
class Course final : public Cloneable<Course> {
public:
    Course(std::string newDate, std::string newTitle) : date(std::move(newDate)), title(std::move(newTitle)) {}

    void Set(std::string newDate, std::string newTitle)
    {
        date = std::move(newDate);
        title = std::move(newTitle);
    }

    [[nodiscard]] std::string Describe() const override { return "Course " + date + " " + title; }

private:
    std::string date;
    std::string title;
};

}  // namespace nvi

namespace handle {

// An entry of any kind derived from nvi::Entry, held as a value. Its copy
// clones what it holds, through the entry's own Clone, so it is deep
// whatever the kind; the handle says so once, and no class that holds
// handles writes a copy of its own.
class AnyEntry {
public:
    template <typename Kind, typename = std::enable_if_t<std::is_base_of_v<nvi::Entry, Kind>>>
    explicit AnyEntry(Kind entry) : held(std::make_unique<Kind>(std::move(entry)))
    {
    }

    AnyEntry(const AnyEntry& other) : held(other.held->Clone()) {}

    // Copy and swap: the clone is made first, so a Clone that throws leaves
    // this handle as it was.
    AnyEntry& operator=(const AnyEntry& other)
    {
        AnyEntry copy(other);
        held.swap(copy.held);
        return *this;
    }

    // A move hands the entry over and clones nothing. The handle moved from
    // holds no entry: it may be assigned or destroyed, and nothing else.
    AnyEntry(AnyEntry&&) noexcept = default;
    AnyEntry& operator=(AnyEntry&&) noexcept = default;
    ~AnyEntry() = default;

    [[nodiscard]] std::string Describe() const { return held->Describe(); }

    // The entry, to change it, if it is a Kind; nullptr if it is not.
    template <typename Kind> [[nodiscard]] Kind* As() { return dynamic_cast<Kind*>(held.get()); }

private:
    std::unique_ptr<nvi::Entry> held;
};

// A résumé of entries of any kind. Its copy, move and destructor are the
// compiler's (the rule of zero), and its copy is deep: each entry's handle
// clones it.
struct Resume {
    std::string name;
    std::vector<AnyEntry> entries;

    [[nodiscard]] std::string Describe() const
    {
        std::string line = name;
        for (const AnyEntry& entry : entries) {
            line += ", " + entry.Describe();
        }
        return line;
    }
};

}  // namespace handle

// Entry and Job of polymorphic-clone.cpp, but Job is not final, so a class
// can derive from it. PartTimeJob does, and does not write a Clone: Job's
// is its Clone, and copies only a Job. Nothing warns, since Job's Clone is
// a full override. Marking that Clone `final` does not help: PartTimeJob
// still compiles, only now it could not write a Clone of its own. What
// prevents the mistake is `class Job final`, as polymorphic-clone.cpp's Job
// is: then PartTimeJob does not compile.
namespace grandchild {

class Entry {
public:
    virtual ~Entry() = default;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;

    [[nodiscard]] virtual std::unique_ptr<Entry> Clone() const = 0;
    [[nodiscard]] virtual std::string Describe() const = 0;

protected:
    Entry() = default;
    Entry(const Entry&) = default;
    Entry(Entry&&) noexcept = default;
};

class Job : public Entry {
public:
    Job(std::string newDate, std::string newCompany) : date(std::move(newDate)), company(std::move(newCompany)) {}

    [[nodiscard]] std::unique_ptr<Entry> Clone() const override { return std::make_unique<Job>(*this); }
    [[nodiscard]] std::string Describe() const override { return "Job " + date + " " + company; }

private:
    std::string date;
    std::string company;
};

// A job of some hours a week; it forgets its Clone.
class PartTimeJob final : public Job {
public:
    PartTimeJob(std::string newDate, std::string newCompany, int newHours)
        : Job(std::move(newDate), std::move(newCompany)), hours(newHours)
    {
    }

    [[nodiscard]] std::string Describe() const override
    {
        return Job::Describe() + ", part-time: " + std::to_string(hours) + " hours a week";
    }

private:
    int hours;
};

}  // namespace grandchild

}  // namespace

int main()
{
    // The caller of the non-virtual interface gets a Job back, and changes it
    // with no cast.
    const nvi::Job job("1999-10-10", "WC");
    const std::unique_ptr<nvi::Job> jobCopy = job.Clone();
    jobCopy->Set("2000-10-10", "WD");
    std::cout << "a Job: " << job.Describe() << '\n';
    std::cout << "its Clone, a std::unique_ptr<Job>, changed: " << jobCopy->Describe() << '\n';

    // Through the base class, the same Clone is Entry's, and gives an Entry.
    const nvi::Entry& jobAsEntry = job;
    std::cout << "its Clone through an Entry&, a std::unique_ptr<Entry>: " << jobAsEntry.Clone()->Describe() << '\n';

    const nvi::Course course("2001-06-30", "Evening C++");
    const std::unique_ptr<nvi::Course> courseCopy = course.Clone();
    courseCopy->Set("2002-06-30", "Weekend C++");
    const nvi::Entry& courseAsEntry = course;
    std::cout << "a Course: " << course.Describe() << '\n';
    std::cout << "its Clone, which the template wrote, changed: " << courseCopy->Describe() << '\n';
    std::cout << "its Clone through an Entry&: " << courseAsEntry.Clone()->Describe() << '\n';

    const grandchild::PartTimeJob partTime("1999-10-10", "WC", 20);
    std::cout << "a PartTimeJob: " << partTime.Describe() << '\n';
    std::cout << "its Clone, which is Job's: " << partTime.Clone()->Describe() << '\n';

    // The compiler's copy of a résumé of handles: each handle clones its
    // entry, so a change to the copy's job stays in the copy.
    handle::Resume original{"Ruvo", {}};
    original.entries.emplace_back(nvi::Job("1999-10-10", "WC"));
    original.entries.emplace_back(nvi::Course("2001-06-30", "Evening C++"));
    handle::Resume copy = original;
    copy.entries.front().As<nvi::Job>()->Set("2000-10-10", "WD");
    std::cout << "a resume of handles: " << original.Describe() << '\n';
    std::cout << "its copy by the compiler, its job changed: " << copy.Describe() << '\n';
}
