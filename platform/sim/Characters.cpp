// User-perceived characters of UTF-8 text, found with ICU's character break rules.
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "platform/Utf8.h"

namespace mac {

namespace {

// Walks the character boundaries of `text`; `visit` gets each boundary's byte offset after the
// start and answers false to stop.
template <class Visit>
void forEachBoundary(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string repaired = repairedUtf8(text);
    UText* utext = utext_openUTF8(nullptr, repaired.data(), int64_t(repaired.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks, utext, &status);
        for (int32_t at = ubrk_next(breaks); U_SUCCESS(status) && at != UBRK_DONE; at = ubrk_next(breaks))
            if (!visit(size_t(at), repaired))
                break;
    }
    ubrk_close(breaks);
    utext_close(utext);
}

}  // namespace

size_t characterCount(std::string_view text) {
    size_t count = 0;
    forEachBoundary(text, [&](size_t, const std::string&) {
        ++count;
        return true;
    });
    return count;
}

std::string withCodePointsPerCharacter(std::string_view text, size_t limit) {
    std::string out;
    size_t from = 0;
    forEachBoundary(text, [&](size_t at, const std::string& repaired) {
        // The character's first `limit` code points: a code point starts at every byte that is
        // not a continuation byte.
        size_t end = from, kept = 0;
        for (; end < at; ++end)
            if ((static_cast<unsigned char>(repaired[end]) & 0xC0) != 0x80 && ++kept > limit)
                break;
        out.append(repaired, from, end - from);
        from = at;
        return true;
    });
    return out;
}

std::string leadingCharacters(std::string_view text, size_t count) {
    std::string out;
    if (count == 0)
        return out;
    size_t seen = 0;
    forEachBoundary(text, [&](size_t at, const std::string& repaired) {
        out = repaired.substr(0, at);
        return ++seen < count;
    });
    return out;
}

}  // namespace mac
