/*
 * Turns the command line into a RunnerOptions or one error message. parse goes through the
 * arguments once from left to right: it splits off an inline value or fetches a separate one where
 * the option needs it, then checks and stores it in the branch for that name. The first mistake
 * ends the parse, and none of the options read so far are handed back. An option with a value
 * replaces its earlier value when repeated, except --grant, which adds to the list.
 */
#include "platform/sim/runner/RunnerOptions.h"

#include <algorithm>
#include <cstdlib>

namespace mac::sim {

// parse also accepts the test-only options --crash-after-lines and --break, which this text does
// not list.
const char* RunnerOptions::usage() {
    return "Usage: corvalen-sim [options] [-- arguments for Corvalen]\n"
           "Boots the simulated Mac, shows it in a window and starts Corvalen in it.\n"
           "\n"
           "  --home DIR            the simulated Mac's home folder (default: $CORVALEN_HOME, else\n"
           "                        corvalen-sim/home in the user's data folder)\n"
           "  --headless            run without a window (also when there is no display)\n"
           "  --virtual-time        start the clock at the current time and let it jump ahead\n"
           "                        whenever nothing waits for real work\n"
           "  --screenshot PATH     write a PNG of the simulated screen once started\n"
           "  --run-for SECONDS     quit after that many seconds\n"
           "  --grant LIST          grant permissions before start: accessibility,\n"
           "                        screen-recording, automation (comma-separated)\n"
           "  --swap-option-command the host's Alt key is Command and Super is Option\n"
           "  --record-input PATH   write every input event that reaches the event stream to PATH\n"
           "  --second-screen SIDE  add a second screen (1920 × 1080) on the left, right or above\n"
           "  --from-downloads      start Corvalen from a fresh copy of its bundle in Downloads, as\n"
           "                        after a download, so that it offers to move itself\n"
           "  --self-test           run Corvalen's self-test headless in virtual time on a home\n"
           "                        set up as an existing user's; prints each line and exits 1\n"
           "                        unless every result passed\n"
           "  --self-test-parts NAMES  the same for the named parts only (such as finder,newitem)\n"
           "  --explore             run Corvalen's UI explorer headless in virtual time; prints each\n"
           "                        line and exits 1 unless it found no problem\n"
           "  --appearance MODE     start Corvalen with its appearance set to light or dark\n"
           "  --help                show this text\n";
}

// The list is built at the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<std::string>& RunnerOptions::permissionNames() {
    static const std::vector<std::string> names{"accessibility", "screen-recording", "automation"};
    return names;
}

RunnerOptions::Parsed RunnerOptions::parse(const std::vector<std::string>& arguments) {
    RunnerOptions options;
    auto fail = [](std::string why) { return Parsed{std::nullopt, std::move(why)}; };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--") {
            // Whatever follows goes to Corvalen unread, even a word that is also an option here.
            options.appArguments.assign(arguments.begin() + i + 1, arguments.end());
            break;
        }
        // "--name=value" is the same as "--name value".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // The split is at the first equals sign, so --home=/data/a=b gives the name --home and the
        // value /data/a=b. An argument that does not start with two dashes stays whole.
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Each option whose branch below reads the value has to be in this list; one left out
        // would get an empty value, and its --name=value form would be refused.
        const bool takesValue = name == "--home" || name == "--screenshot" || name == "--run-for" ||
                                name == "--grant" || name == "--record-input" ||
                                name == "--crash-after-lines" || name == "--appearance" ||
                                name == "--self-test-parts" || name == "--break" || name == "--second-screen";
        if (!takesValue && inlineValue)
            return fail(name + " takes no value");
        std::string value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as it stands, even when it starts with dashes, and
                // the loop then skips it.
                value = arguments[++i];
            } else {
                return fail(name + " needs a value");
            }
            if (value.empty())
                return fail(name + " needs a value");
        }
        if (name == "--home") {
            options.home = value;
        } else if (name == "--screenshot") {
            options.screenshot = value;
        } else if (name == "--record-input") {
            options.recordInput = value;
        } else if (name == "--run-for") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // Refuses text without a number, text after the number (as in 5s), negative values
            // and, because the comparison is negated, NaN. The upper bound also keeps out
            // infinity. Zero is allowed.
            if (end == value.c_str() || *end != '\0' || !(seconds >= 0) || seconds > 1e9)
                return fail("--run-for needs a number of seconds, not \"" + value + "\"");
            options.runFor = seconds;
        } else if (name == "--grant") {
            size_t start = 0;
            // In accessibility,automation the comma is at 13, so the second name starts at 14 and
            // runs to the end. Start may equal the size so that a trailing comma gives one empty
            // name, which is refused as unknown.
            while (start <= value.size()) {
                size_t comma = value.find(',', start);
                std::string one =
                    value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                const auto& known = permissionNames();
                if (std::find(known.begin(), known.end(), one) == known.end())
                    return fail("--grant: unknown permission \"" + one +
                                "\" (accessibility, screen-recording, automation)");
                options.grants.push_back(one);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (name == "--crash-after-lines") {
            char* end = nullptr;
            const long lines = std::strtol(value.c_str(), &end, 10);
            // A number too large for a long comes back as the largest long and fails the range
            // test, which also ensures that the value fits an int.
            if (end == value.c_str() || *end != '\0' || lines < 1 || lines > 100000)
                return fail("--crash-after-lines needs a number of lines, not \"" + value + "\"");
            options.crashAfterLines = static_cast<int>(lines);
        } else if (name == "--break") {
            options.featureBreak = value;
        } else if (name == "--second-screen") {
            if (value != "left" && value != "right" && value != "above")
                return fail("--second-screen is left, right or above, not \"" + value + "\"");
            options.secondScreen = value;
        } else if (name == "--appearance") {
            if (value != "light" && value != "dark")
                return fail("--appearance is light or dark, not \"" + value + "\"");
            options.appearance = value;
        } else if (name == "--explore") {
            // The option brings headless and virtual time with it wherever it stands on the line,
            // since no option turns them off again.
            options.explore = true;
            options.headless = true;
            options.virtualTime = true;
        } else if (name == "--self-test" || name == "--self-test-parts") {
            // Both names start the self-test; the parts narrow it, and a plain --self-test beside
            // them does not clear them.
            if (name == "--self-test-parts")
                options.selfTestParts = value;
            options.selfTest = true;
            options.headless = true;
            options.virtualTime = true;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--virtual-time") {
            options.virtualTime = true;
        } else if (name == "--swap-option-command") {
            options.swapOptionCommand = true;
        } else if (name == "--from-downloads") {
            options.fromDownloads = true;
        } else if (name == "--help" || name == "-h") {
            // Help does not end the parse, so a mistake later on the line still gives an error.
            options.help = true;
        } else if (arg.starts_with("-")) {
            return fail("unknown option " + arg + " (Corvalen's own arguments go after --)");
        } else {
            return fail("unexpected argument \"" + arg + "\" (Corvalen's own arguments go after --)");
        }
    }
    return {std::move(options), {}};
}

}  // namespace mac::sim
