// The cost to beat: the demonstration's six lines printed the way the program
// prints them (std::cout, std::endl, then one character read), with no model
// behind them. CI counts the instructions of both runs and compares them.
// The lines are the program's expected output, tests/fixtures/demonstration.out,
// which CI writes into demonstration-lines.h as string literals.

#include "demonstration-lines.h"

#include <iostream>

int main()
{
    for (const char* line : kLines) {
        std::cout << line << std::endl;
    }
    std::cin.get();
    return 0;
}
