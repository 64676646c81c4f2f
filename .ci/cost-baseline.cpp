// The cost to beat: the demonstration's six lines printed the way the program
// prints them (std::cout, std::endl, then one character read), with no model
// behind them. CI counts the instructions of both runs and compares them.

#include <iostream>

int main()
{
    // "男", "女" and "工作经历：" in GBK, split where a hex digit follows
    std::cout << "Ruvo \xC4\xD0 29" << std::endl;
    std::cout << "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                 "1999-10-10 WC"
              << std::endl;
    std::cout << "Ruvo \xC5\xAE 19" << std::endl;
    std::cout << "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                 "1999-10-10 WC"
              << std::endl;
    std::cout << "Ruvo \xC4\xD0 29" << std::endl;
    std::cout << "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA"
                 "2000-10-10 WD"
              << std::endl;
    std::cin.get();
    return 0;
}
