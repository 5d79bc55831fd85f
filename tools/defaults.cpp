// The simulated Mac's "defaults" command: reads, writes and deletes preferences of the current
// user in the same files the application uses: those in the simulated home's
// Library/Preferences ($CORVALEN_HOME, as the application sets it for the programs it starts).
//
//   defaults read DOMAIN [KEY]
//   defaults write DOMAIN KEY [-bool|-int|-float|-string|-date|-data] VALUE
//   defaults write DOMAIN KEY -array VALUE... | -array-add VALUE... | -dict KEY VALUE... | -dict-add ...
//   defaults delete DOMAIN [KEY]
//
// DOMAIN is a domain name, or NSGlobalDomain, -g or -globalDomain for the global domain. Inside
// -array and -dict a value is a text unless a type flag comes before it.

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Preferences.h"
#include "platform/Utf8.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"

namespace {

using mac::Preferences;
using mac::PrefValue;

constexpr std::string_view kUsage =
    "Command line interface to a user's defaults.\n"
    "Syntax:\n"
    "  defaults read DOMAIN [KEY]\n"
    "  defaults write DOMAIN KEY [-bool|-int|-float|-string|-date|-data] VALUE\n"
    "  defaults write DOMAIN KEY -array VALUE... | -array-add VALUE...\n"
    "  defaults write DOMAIN KEY -dict KEY VALUE... | -dict-add KEY VALUE...\n"
    "  defaults delete DOMAIN [KEY]\n"
    "DOMAIN is a domain name, or NSGlobalDomain (also -g, -globalDomain).\n";

// Returns the exit status 1, so a command can end with "return usage();". The text goes to the
// error stream, which keeps standard output for values alone.
int usage() {
    std::cerr << kUsage;
    return 1;
}

// Like usage(), gives back 1 for the caller to return as the exit status.
int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 1;
}

// The match is exact and case-sensitive; any other argument passes through unchanged as the
// domain's name.
std::string domainName(std::string_view arg) {
    if (arg == "-g" || arg == "-globalDomain" || arg == "NSGlobalDomain")
        return std::string(Preferences::globalDomain);
    return std::string(arg);
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- Printing in the property-list text form -------------------------------------------------

std::string quotedText(std::string_view s, bool always = false) {
    // An empty text is never plain, so it prints as a pair of quotes rather than as nothing.
    bool plain = !always && !s.empty();
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '.' || c == '/' || c == ':' || c == '-'))
            plain = false;
    }
    if (plain)
        return std::string(s);
    std::string out = "\"";
    // Quotes and backslashes get a backslash before them, and a line break becomes the two
    // characters \n, so the value stays on one line: a"b prints as "a\"b".
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// The cast drops the fraction of a second. gmtime_r breaks the time down in UTC, which is what
// makes the fixed +0000 true: 0 gives 1970-01-01 00:00:00 +0000.
std::string dateText(mac::Date d) {
    std::time_t t = static_cast<std::time_t>(d.sinceEpoch);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

// std::to_chars without a precision writes the shortest digits that read back as the same number,
// so 0.1 prints as 0.1 and 1.0 as 1. It adds no terminating null, hence the string built from the
// range up to end.
std::string realText(double d) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string indent(int level) {
    return std::string(static_cast<size_t>(level) * 4, ' ');
}

// A value as "defaults read" shows it; texts at the top level of a key's read are shown bare.
std::string text(const PrefValue& v, int level, bool bare) {
    // Each case dereferences only the accessor that matches the type just tested; a case paired
    // with another type's accessor would dereference an empty result.
    switch (v.type()) {
        case PrefValue::Type::boolean:
            return *v.asBool() ? "1" : "0";
        case PrefValue::Type::integer:
            return std::to_string(*v.asInt());
        case PrefValue::Type::real:
            return realText(*v.asReal());
        case PrefValue::Type::text:
            return bare ? *v.asText() : quotedText(*v.asText());
        case PrefValue::Type::date:
            return bare ? dateText(*v.asDate()) : quotedText(dateText(*v.asDate()), true);
        case PrefValue::Type::data: {
            static constexpr char hex[] = "0123456789abcdef";
            // Two hex digits a byte, high half first: the bytes 10 and 255 print as {length = 2,
            // bytes = 0x0aff}.
            std::string out = "{length = " + std::to_string(v.asData()->size()) + ", bytes = 0x";
            for (uint8_t b : *v.asData()) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            return out + "}";
        }
        case PrefValue::Type::list: {
            std::string out = "(\n";
            const auto& list = *v.asList();
            for (size_t i = 0; i < list.size(); ++i) {
                // Items sit one level deeper than the brackets, and nested texts are never bare,
                // so an item holding a comma or a bracket is quoted and can't be taken for
                // structure.
                out += indent(level + 1) + text(list[i], level + 1, false);
                // A comma separates items and none follows the last, while a dictionary ends every
                // entry with a semicolon.
                out += i + 1 < list.size() ? ",\n" : "\n";
            }
            return out + indent(level) + ")";
        }
        case PrefValue::Type::dictionary: {
            std::string out = "{\n";
            for (const auto& [key, item] : *v.asDictionary())
                out += indent(level + 1) + quotedText(key) + " = " + text(item, level + 1, false) + ";\n";
            return out + indent(level) + "}";
        }
    }
    return {};
}

// ---- Parsing values from arguments ---------------------------------------------------------

std::optional<mac::Date> parseDate(const std::string& s) {
    // Zeroed because strptime sets only the fields its format names.
    std::tm tm{};
    int offsetHours = 0, offsetMinutes = 0;
    char sign = '+';
    const char* end = nullptr;
    // strptime returns the place where it stopped, or null on a mismatch, so end then points at
    // whatever follows the seconds.
    if ((end = strptime(s.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) ||
        (end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &tm))) {
        std::string_view rest(end);
        // Skipping spaces lets the form dateText prints, with a space before +0000, be read back.
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        // No zone means UTC, the same as Z, so both offsets stay 0.
        if (rest == "Z" || rest.empty()) {
        } else if (rest.size() == 5 && (rest[0] == '+' || rest[0] == '-') &&
                   std::sscanf(rest.data() + 1, "%2d%2d", &offsetHours, &offsetMinutes) == 2) {
            sign = rest[0];
        } else {
            return std::nullopt;
        }
    } else {
        // A failed attempt above may have filled some fields; clearing them makes a date alone
        // mean midnight UTC.
        tm = {};
        end = strptime(s.c_str(), "%Y-%m-%d", &tm);
        if (!end || *end)
            return std::nullopt;
    }
    // The offset is how far local time runs ahead of UTC, so it is subtracted below: 12:00:00
    // +0200 gives 7200 and becomes 10:00 UTC, while -0530 gives -19800 and moves the time 5 hours
    // 30 minutes later.
    double offset = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    // timegm reads the fields as UTC; mktime would apply the machine's own time zone.
    return mac::Date{static_cast<double>(timegm(&tm)) - offset};
}

// Gives nothing both for a value that doesn't fit its flag and for an unknown flag. The flags
// handled here must match those in isTypeFlag: one added only there would have its every value
// refused.
std::optional<PrefValue> parseTyped(std::string_view flag, const std::string& arg) {
    if (flag == "-string")
        return PrefValue(arg);
    if (flag == "-bool" || flag == "-boolean") {
        std::string v = lower(arg);
        if (v == "true" || v == "yes" || v == "1")
            return PrefValue(true);
        if (v == "false" || v == "no" || v == "0")
            return PrefValue(false);
        return std::nullopt;
    }
    if (flag == "-int" || flag == "-integer") {
        int64_t i = 0;
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), i);
        // The whole argument must be used up: 12x stops at the x and is refused, as is a number
        // too large for 64 bits.
        if (ec != std::errc() || end != arg.data() + arg.size())
            return std::nullopt;
        return PrefValue(i);
    }
    if (flag == "-float") {
        char* end = nullptr;
        // strtod reports overflow through errno but never clears it, so an older error would
        // otherwise refuse a good number.
        errno = 0;
        double d = std::strtod(arg.c_str(), &end);
        // The empty argument needs its own test: strtod reads nothing from it and leaves end at
        // the terminator, which looks like success with 0.
        if (arg.empty() || *end || errno == ERANGE)
            return std::nullopt;
        return PrefValue(d);
    }
    if (flag == "-date") {
        if (auto d = parseDate(arg))
            return PrefValue(*d);
        return std::nullopt;
    }
    if (flag == "-data") {
        if (arg.size() % 2)
            return std::nullopt;
        PrefValue::Bytes bytes;
        for (size_t i = 0; i < arg.size(); i += 2) {
            uint8_t b = 0;
            auto [end, ec] = std::from_chars(arg.data() + i, arg.data() + i + 2, b, 16);
            // Checking end catches a pair with only one good digit: 0g parses as 0 but stops at
            // the g. A 0x prefix is refused the same way.
            if (ec != std::errc() || end != arg.data() + i + 2)
                return std::nullopt;
            bytes.push_back(b);
        }
        return PrefValue(std::move(bytes));
    }
    return std::nullopt;
}

bool isTypeFlag(std::string_view s) {
    for (std::string_view f :
         {"-string", "-bool", "-boolean", "-int", "-integer", "-float", "-date", "-data"}) {
        if (s == f)
            return true;
    }
    return false;
}

// One item of an -array or -dict list: a text, or a type flag and its value.
std::optional<PrefValue> nextItem(std::span<char*>& args) {
    // The caller's span is shortened by what is taken, which is what moves the loops in
    // writeCommand forward and ends them.
    if (args.empty())
        return std::nullopt;
    std::string_view first = args[0];
    if (isTypeFlag(first)) {
        if (args.size() < 2)
            return std::nullopt;
        auto v = parseTyped(first, args[1]);
        args = args.subspan(2);
        return v;
    }
    args = args.subspan(1);
    // A word that isn't a type flag is kept as text, even one that looks like a number: "7 -int 7"
    // gives the text 7, then the integer 7.
    return PrefValue(std::string(first));
}

int readCommand(std::span<char*> args) {
    if (args.empty() || args.size() > 2)
        return usage();
    std::string domain = domainName(args[0]);
    if (args.size() == 1) {
        auto values = Preferences::persistentDomain(domain);
        if (!values)
            return fail("Domain " + std::string(args[0]) + " does not exist");
        std::cout << text(PrefValue(*values), 0, false) << "\n";
        return 0;
    }
    auto value = Preferences::domain(domain).value(args[1]);
    if (!value)
        return fail("The domain/default pair of (" + std::string(args[0]) + ", " + args[1] +
                    ") does not exist");
    // A single key's text or date prints without quotes, ready for a script to use; in the
    // whole-domain listing above the same value is quoted where needed.
    std::cout << text(*value, 0, true) << "\n";
    return 0;
}

int writeCommand(std::span<char*> args) {
    if (args.size() < 2)
        return usage();
    // Keys and texts are stored as UTF-8; bytes that are not are refused before anything is
    // written, so what the domain holds stays as it was.
    for (std::string_view arg : args) {
        if (!mac::isValidUtf8(arg))
            return fail("Argument \"" + mac::repairedUtf8(arg) +
                        "\" is not valid UTF-8 text; the domain is unchanged");
    }
    Preferences prefs = Preferences::domain(domainName(args[0]));
    if (!prefs.isValid())
        return fail("Cannot write to domain " + std::string(args[0]));
    std::string key = args[1];
    // From here args[0] is the flag or the untyped value; the key was copied out first.
    args = args.subspan(2);
    if (args.empty())
        return usage();
    std::string_view flag = args[0];
    std::optional<PrefValue> value;
    if (flag == "-array" || flag == "-array-add") {
        PrefValue::List list;
        if (flag == "-array-add") {
            // A missing key, or one holding something other than a list, starts from an empty
            // list, so -array-add then acts like -array.
            if (auto old = prefs.value(key); old && old->asList())
                list = *old->asList();
        }
        args = args.subspan(1);
        while (!args.empty()) {
            auto item = nextItem(args);
            // One bad item gives up the whole command before prefs.set, so the old value stays.
            if (!item)
                return fail("Value for key " + key + " is not valid");
            list.push_back(std::move(*item));
        }
        value = PrefValue(std::move(list));
    } else if (flag == "-dict" || flag == "-dict-add") {
        PrefValue::Dictionary dict;
        if (flag == "-dict-add") {
            if (auto old = prefs.value(key); old && old->asDictionary())
                dict = *old->asDictionary();
        }
        args = args.subspan(1);
        while (!args.empty()) {
            std::string itemKey = args[0];
            args = args.subspan(1);
            auto item = nextItem(args);
            // Also reached when a key comes last with nothing after it, since nextItem then finds
            // no arguments.
            if (!item)
                return fail("Key " + itemKey + " lacks a valid value");
            // A key given twice keeps its last value, and with -dict-add a new value replaces the
            // old one under that key while other entries stay.
            dict.insert_or_assign(itemKey, std::move(*item));
        }
        value = PrefValue(std::move(dict));
    } else if (isTypeFlag(flag)) {
        if (args.size() != 2)
            return usage();
        value = parseTyped(flag, args[1]);
        if (!value)
            return fail("Value " + std::string(args[1]) + " is not valid for " + std::string(flag));
    } else {
        // Without a known flag exactly one argument may follow the key, and it is stored as text;
        // an unknown flag followed by a value makes two and gets the usage text.
        if (args.size() != 1)
            return usage();
        value = PrefValue(std::string(flag));
    }
    if (!prefs.set(key, std::move(*value)))
        return fail("Could not write domain " + prefs.name() + "; exiting");
    return 0;
}

int deleteCommand(std::span<char*> args) {
    if (args.empty() || args.size() > 2)
        return usage();
    std::string domain = domainName(args[0]);
    if (!Preferences::persistentDomain(domain))
        return fail("Domain (" + std::string(args[0]) + ") not found.\nDefaults have not been changed.");
    if (args.size() == 1)
        return Preferences::removePersistentDomain(domain) ? 0 : fail("Could not delete domain " + domain);
    Preferences prefs = Preferences::domain(domain);
    // Looking first makes deleting an absent key an error with its own message.
    if (!prefs.contains(args[1]))
        return fail("The domain/default pair of (" + std::string(args[0]) + ", " + args[1] +
                    ") does not exist");
    return prefs.remove(args[1]) ? 0 : fail("Could not write domain " + domain);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before any command runs, since each reaches the stored values through Preferences.
    mac::sim::setPreferencesFolder(mac::sim::currentHome().preferences(), false);

    // The test on argc keeps an argument count of 0 from turning into a huge size.
    std::span<char*> args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
    if (args.empty())
        return usage();
    std::string_view command = args[0];
    args = args.subspan(1);
    if (command == "read")
        return readCommand(args);
    // A write reaches the disk after the command returns; a failure there fails the tool, which
    // stands in for the system's own and so hears of the disk.
    if (command == "write" || command == "delete") {
        int status = command == "write" ? writeCommand(args) : deleteCommand(args);
        // The flush runs even after a failed command, but its own failure is reported only when
        // the command succeeded, so an earlier error message isn't followed by a second one.
        if (!mac::sim::flushPreferences() && status == 0)
            status = fail("Could not write the domain to disk; exiting");
        return status;
    }
    return usage();
}
