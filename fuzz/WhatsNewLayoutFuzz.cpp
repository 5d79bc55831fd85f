// The release notes as the "Corvalen was updated" window shows them: the notes file read and
// bounded as the bundle's is, then the window's content laid out and drawn once. Whatever the
// file holds, laying it out must never crash, the window keeps at most its cards, each of a
// finite height, and its list never grows past its scroll area.
//
// Inputs may be small stand-ins for very large files: "{*N}" repeats the code point before it
// until it stands N times in a row ("x{*1048576}" is a megabyte of x, "e\u0301{*2000}" a letter
// under 2,000 marks). The text stops growing a byte past the file's size limit, which is all the
// reader looks at.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/ui/Rendering.h"

namespace fs = std::filesystem;
using cv::UpdatedWindow;
using cv::WhatsNewController;

namespace {

constexpr size_t grownLimit = WhatsNewController::maxBytes + 1;

// The length of the UTF-8 sequence that `lead` starts; 1 for a byte that starts none.
size_t sequenceLength(unsigned char lead) {
    return lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The input with every "{*N}" grown as above, never longer than `grownLimit` bytes.
std::string grown(std::string_view input) {
    std::string out;
    size_t i = 0;
    while (i < input.size() && out.size() < grownLimit) {
        if (input.compare(i, 2, "{*") == 0) {
            const size_t close = input.find('}', i + 2);
            size_t count = 0;
            bool number = close != std::string_view::npos && close > i + 2 && close - i - 2 <= 9;
            for (size_t k = i + 2; number && k < close; ++k) {
                number = input[k] >= '0' && input[k] <= '9';
                count = count * 10 + size_t(input[k] - '0');
            }
            // The code point before the marker, which stands once already.
            size_t start = out.size();
            while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80)
                --start;
            if (number && start > 0) {
                --start;
                if (sequenceLength(static_cast<unsigned char>(out[start])) != out.size() - start)
                    start = out.size() - 1;
                const std::string unit = out.substr(start);
                for (size_t n = 1; n < count && out.size() < grownLimit; ++n)
                    out += unit;
                i = close + 1;
                continue;
            }
        }
        out += input[i++];
    }
    if (out.size() > grownLimit)
        out.resize(grownLimit);
    return out;
}

// A folder of its own for the notes file, made once and removed at exit.
const fs::path& notesFile() {
    static const fs::path made = [] {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "corvalen-whatsnew-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern) / "WhatsNew.txt";
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          fs::remove_all(notesFile().parent_path(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return made;
}

bool aLength(double value) {
    return std::isfinite(value) && value >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = grown(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        std::ofstream out(notesFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        if (!out)
            std::abort();
    }
    const auto releases = WhatsNewController::read(notesFile().string());
    if (text.size() > WhatsNewController::maxBytes && !releases.empty())
        std::abort();

    // The window shows the running version, which comes from the bundle, not from the notes.
    UpdatedWindow window([] {});
    const auto content = window.content(releases, "2.0");
    const mac::Rect frame = content->frame();
    if (frame.width() != 440 || !aLength(frame.height()) || frame.height() > 2000)
        std::abort();
    if (window.cardSizes().size() > UpdatedWindow::maxShownNotes ||
        window.cardSizes().size() != window.shownItems().size())
        std::abort();
    for (const auto& card : window.cardSizes())
        if (!aLength(card.wanted))
            std::abort();
    if (!window.scrollArea() || window.scrollArea()->frame().height() > 360)
        std::abort();
    auto picture = mac::renderView(*content, frame.size, 1);
    (void)picture;
    return 0;
}
