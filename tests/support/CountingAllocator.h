#pragma once

#include <cstddef>

// A program that links CountingAllocator.cpp gets a global operator new and
// operator delete, in every form, that count the blocks alive and fail on
// request, and that stop the program when a block goes to the operator
// delete of another form than the operator new that made it. The tests use
// it to see that nothing leaks when memory runs out at any allocation, on
// every platform, sanitizers or not.
namespace allocations {

// Blocks that operator new has handed out and operator delete has not yet
// taken back.
std::size_t Alive();

// Calls of operator new so far, failed ones included.
std::size_t Made();

enum class Failure {
    Once,       // only the planned allocation fails, as after a passing shortage
    FromThenOn  // it and every later one fail, as when memory has run out
};

// Makes the nth allocation from now on fail (1 is the next one), as `how`
// says, until Stop is called. A throwing operator new then throws
// std::bad_alloc, a nothrow one returns null.
void FailAt(std::size_t nth, Failure how);

// Lets every allocation succeed again.
void Stop();

// Whether an allocation has failed since the last FailAt.
bool HasFailed();

// Plans a failure for as long as it lives, so that an assertion that fails
// while it is planned still lets the test report it.
class FailingAt {
public:
    FailingAt(std::size_t nth, Failure how) { FailAt(nth, how); }
    ~FailingAt() { Stop(); }

    FailingAt(const FailingAt&) = delete;
    FailingAt& operator=(const FailingAt&) = delete;
    FailingAt(FailingAt&&) = delete;
    FailingAt& operator=(FailingAt&&) = delete;
};

}  // namespace allocations
