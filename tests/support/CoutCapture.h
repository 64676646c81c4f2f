#pragma once

#include <cstddef>
#include <iostream>
#include <sstream>
#include <string>

// Sends what is written to std::cout to another buffer while it lives, and
// gives std::cout its own buffer back when it goes, even when a test fails
// half-way.
class CoutRedirect {
public:
    explicit CoutRedirect(std::streambuf* to) : saved(std::cout.rdbuf(to)) {}
    ~CoutRedirect() { std::cout.rdbuf(saved); }

    CoutRedirect(const CoutRedirect&) = delete;
    CoutRedirect& operator=(const CoutRedirect&) = delete;
    CoutRedirect(CoutRedirect&&) = delete;
    CoutRedirect& operator=(CoutRedirect&&) = delete;

private:
    std::streambuf* saved;
};

// Collects what is written to std::cout while it lives.
class CoutCapture {
public:
    // With `room`, that many bytes are set aside at once, so that printing up
    // to that much allocates nothing of the capture's own.
    explicit CoutCapture(std::size_t room = 0) : captured(std::string(room, '\0')), redirect(captured.rdbuf()) {}

    // What was printed since the capture began or last restarted.
    std::string Text() const
    {
        const auto written = captured.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
        return captured.str().substr(0, static_cast<std::size_t>(written));
    }

    // Forgets what was printed, keeping the room.
    void Restart() { captured.seekp(0); }

private:
    std::ostringstream captured;
    CoutRedirect redirect;
};
