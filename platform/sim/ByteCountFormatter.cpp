/*
 * Turns a byte count into text such as "1.5 MB". string() picks one unit, divides the count by
 * that unit's size and passes the quotient to number(), which rounds it and groups the whole part.
 * Counts shown in bytes skip the floating-point division and keep every digit.
 */
#include "platform/ByteCountFormatter.h"

#include <cmath>
#include <cstdio>

namespace mac::ByteCountFormatter {

namespace {

// Groups the digits of a whole number in threes: "1,234,567".
std::string grouped(const std::string& digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        int left = n - 1 - i;
        // In "1234567" commas follow the 1 and the 4, where six and three digits are left.
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    return out;
}

// The number with `decimals` places, trailing zeros and a bare point dropped, digits grouped.
std::string number(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    std::string fraction;
    if (size_t point = text.find('.'); point != std::string::npos) {
        fraction = text.substr(point + 1);
        text.resize(point);
        // With one decimal, 1.5 stays "1.5", while 2 is printed as "2.0" and ends as "2".
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
    }
    std::string out = grouped(text);
    if (!fraction.empty())
        out += "." + fraction;
    return out;
}

}  // namespace

std::string string(uint64_t byteCount, CountStyle style, uint32_t allowedUnits) {
    if (byteCount == 0)
        return "Zero KB";
    struct UnitInfo {
        uint32_t bit;
        const char* label;
        int decimals;
    };
    static constexpr UnitInfo units[] = {{Unit::bytes, "bytes", 0}, {Unit::kb, "KB", 0}, {Unit::mb, "MB", 1},
                                         {Unit::gb, "GB", 2},       {Unit::tb, "TB", 2}, {Unit::pb, "PB", 2}};
    const double base = style == CountStyle::memory ? 1024.0 : 1000.0;
    if ((allowedUnits & Unit::all) == 0)
        allowedUnits = Unit::all;
    // The largest allowed unit that the count reaches, else the smallest allowed one.
    int chosen = -1;
    int smallest = -1;
    double size = 1;
    // The loop header multiplies size even when a unit is skipped, so it stays equal to base to
    // the power i. With only MB allowed, 500,000 bytes reach no unit, and smallest gives "0.5 MB".
    for (int i = 0; i < 6; ++i, size *= base) {
        if (!(allowedUnits & units[i].bit))
            continue;
        if (smallest < 0)
            smallest = i;
        if (static_cast<double>(byteCount) >= size)
            chosen = i;
    }
    if (chosen < 0)
        chosen = smallest;
    if (chosen == 0)
        return grouped(std::to_string(byteCount)) + (byteCount == 1 ? " byte" : " bytes");
    // The unit is chosen before rounding: 999,999 bytes in the decimal style are 999.999 KB and
    // read "1,000 KB".
    double value = static_cast<double>(byteCount) / std::pow(base, chosen);
    return number(value, units[chosen].decimals) + " " + units[chosen].label;
}

}  // namespace mac::ByteCountFormatter
