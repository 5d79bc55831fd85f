// Locale-aware comparison through ICU's collator: the options become the collator's strength
// and numeric ordering.
#include "platform/TextCompare.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>

#include "platform/Preferences.h"

namespace mac {

// Everything but the collator is fixed by the constructor. compare and sortKey get the collator
// through opened(); matchKey reads only the options, the locale and the ASCII flag.
struct TextComparer::Impl {
    // Opened on the first comparison or sort key: matching alone (the switcher's search, the
    // address bar's suggestions) never needs it, and opening one costs more than matching a
    // hundred names.
    UCollator* opened();
    UCollator* collator = nullptr;
    // Says that opening was tried, not that it worked: true with a null collator means it failed,
    // and it is not tried again.
    bool collatorOpened = false;
    unsigned options = 0;
    std::string locale;
    // Whether plain ASCII lowers letter by letter in this locale (not so where "I" lowers to a
    // dotless i).
    bool asciiLowersPlainly = true;
};

std::string TextComparer::currentLocale() {
    // The user's choice in the global domain; else the process's, where a POSIX locale (which
    // collates by code point) stands for plain English.
    if (auto chosen = Preferences::global().text("AppleLocale"); chosen && !chosen->empty())
        return *chosen;
    std::string fallback = uloc_getDefault();
    if (fallback.empty() || fallback == "c" || fallback.find("POSIX") != std::string::npos)
        return "en_US";
    return fallback;
}

TextComparer::TextComparer(unsigned options, std::string_view locale) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    std::string name = locale.empty() ? currentLocale() : std::string(locale);
    impl_->locale = name;
    const std::string language = name.substr(0, name.find_first_of("_-"));
    impl_->asciiLowersPlainly = language != "tr" && language != "az";
}

// Gives the collator, set up from the options on the first call, or null when none can be opened;
// callers then fall back to plain bytes.
UCollator* TextComparer::Impl::opened() {
    if (collatorOpened)
        return collator;
    collatorOpened = true;
    UErrorCode status = U_ZERO_ERROR;
    collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        // ICU functions return at once when handed a failed status, so it is cleared before the
        // second attempt.
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    if (!collator)
        return nullptr;
    const bool noCase = options & CompareOption::caseInsensitive;
    const bool noDiacritics = options & CompareOption::diacriticInsensitive;
    // Primary strength ignores accents, case and width; secondary keeps accents apart; a case
    // level puts case back on top of a primary comparison. Width differences sit at the
    // tertiary level with case, so they are told apart exactly when case is.
    UColAttributeValue strength = noDiacritics ? UCOL_PRIMARY : noCase ? UCOL_SECONDARY : UCOL_TERTIARY;
    // Tertiary strength already tells case apart, so the extra level is needed only when primary
    // strength was picked to ignore accents. With it "e" equals "é" but not "E".
    if (!noCase && noDiacritics)
        ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
    ucol_setStrength(collator, strength);
    // When on, runs of digits compare by value, so "file2" sorts before "file10"; when off, "1"
    // comes before "2" and "file10" goes first.
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION,
                      (options & CompareOption::numeric) ? UCOL_ON : UCOL_OFF, &status);
    return collator;
}

TextComparer::~TextComparer() {
    if (impl_->collator)
        ucol_close(impl_->collator);
}

// Returns exactly -1, 0 or 1. Zero means equal under the options, not identical bytes: "a" and "A"
// give 0 when case is ignored.
int TextComparer::compare(std::string_view a, std::string_view b) const {
    UCollator* collator = impl_->opened();
    if (!collator) {
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) {
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Keys from one comparer, compared as bytes, sort as compare sorts the texts, so a long list needs
// no collation for each pair. Without a collator, or when the conversion fails, the text itself is
// the key.
std::string TextComparer::sortKey(std::string_view text) const {
    UCollator* collator = impl_->opened();
    if (!collator)
        return std::string(text);
    // Short names (nearly all) convert in a buffer on the stack.
    UChar small[256];
    std::u16string large;
    UChar* wide = small;
    int32_t capacity = 256;
    // One UTF-8 byte makes at most one UTF-16 unit, so 255 bytes and a terminator just fit the
    // stack buffer; 256 bytes take the heap buffer, with room for 257 units.
    if (text.size() >= 256) {
        large.resize(text.size() + 1);
        wide = reinterpret_cast<UChar*>(large.data());
        capacity = static_cast<int32_t>(large.size());
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(wide, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status))
        return std::string(text);
    uint8_t key[128];
    // ICU returns the full length the key needs, terminator included, even when the buffer is too
    // small. A 129-byte key therefore leads to a second call with a buffer of exactly that size.
    int32_t needed = ucol_getSortKey(collator, wide, length, key, sizeof key);
    // A result of 20 keeps 19 bytes, without the terminator. Zero, ICU's answer to an error, gives
    // an empty key.
    if (needed <= static_cast<int32_t>(sizeof key))
        return std::string(reinterpret_cast<const char*>(key),
                           needed > 0 ? static_cast<size_t>(needed - 1) : 0);
    std::string big(static_cast<size_t>(needed), '\0');
    ucol_getSortKey(collator, wide, length, reinterpret_cast<uint8_t*>(big.data()), needed);
    // The key ends with a zero byte, which is not part of the order.
    big.pop_back();
    return big;
}

namespace {

std::u16string textCompareWide(std::string_view text) {
    std::u16string wide(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    wide.resize(static_cast<size_t>(length));
    return wide;
}

// A UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for its two units),
// hence the factor. An unpaired surrogate fails the conversion and gives an empty string.
std::string textCompareNarrow(const std::u16string& wide) {
    std::string out(wide.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
                reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

// Reduces a text to a form that can be matched byte by byte: decomposed, then stripped of marks
// and lowercased as the options ask, then turned back to UTF-8. With both options "École" becomes
// "ecole". When normalizing or lowercasing fails, the text comes back unchanged.
std::string TextComparer::matchKey(std::string_view text) const {
    const bool noCase = impl_->options & CompareOption::caseInsensitive;
    const bool noDiacritics = impl_->options & CompareOption::diacriticInsensitive;
    // Plain ASCII, nearly every name, has no marks and no decomposition.
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    // In Turkish and Azerbaijani even an ASCII "I" has to go through ICU when case is ignored.
    if (ascii && (!noCase || impl_->asciiLowersPlainly)) {
        std::string out(text);
        if (noCase)
            for (char& c : out)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return std::string(text);
    const std::u16string wide = textCompareWide(text);
    std::u16string decomposed(wide.size() * 4 + 8, u'\0');
    // Decomposing makes a composed "é" and an "e" followed by a separate accent the same sequence,
    // and gives the accent a code point of its own that the loop below can drop.
    int32_t length = unorm2_normalize(
        nfd, reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
        reinterpret_cast<UChar*>(decomposed.data()), static_cast<int32_t>(decomposed.size()), &status);
    if (U_FAILURE(status))
        return std::string(text);
    decomposed.resize(static_cast<size_t>(length));
    if (noDiacritics) {
        std::u16string bare;
        bare.reserve(decomposed.size());
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            const int32_t start = i;
            U16_NEXT(decomposed.data(), i, length, c);
            // Only non-spacing marks go. "ø" has no decomposition, so it stays as it is and does
            // not match "o".
            if (u_charType(c) != U_NON_SPACING_MARK)
                bare.append(decomposed, static_cast<size_t>(start), static_cast<size_t>(i - start));
        }
        decomposed = std::move(bare);
    }
    if (noCase) {
        std::u16string lower(decomposed.size() * 2 + 8, u'\0');
        status = U_ZERO_ERROR;
        const int32_t lowerLength =
            u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                         reinterpret_cast<const UChar*>(decomposed.data()),
                         static_cast<int32_t>(decomposed.size()), impl_->locale.c_str(), &status);
        if (U_FAILURE(status))
            return std::string(text);
        lower.resize(static_cast<size_t>(lowerLength));
        decomposed = std::move(lower);
    }
    return textCompareNarrow(decomposed);
}

bool TextComparer::contains(std::string_view text, std::string_view part, bool anchored) const {
    if (part.empty())
        return true;
    const std::string key = matchKey(text), wanted = matchKey(part);
    // A part can be non-empty and still have an empty key, such as a lone combining accent when
    // diacritics are ignored; it matches every text.
    if (wanted.empty())
        return true;
    return anchored ? key.starts_with(wanted) : key.find(wanted) != std::string::npos;
}

// Byte order breaks ties, so two names are equivalent only when identical. With a comparer that
// ignores case, "A" (0x41) still comes before "a" (0x61), and an ordered set keeps both.
bool NameOrder::operator()(std::string_view a, std::string_view b) const {
    if (int c = comparer_.compare(a, b); c != 0)
        return c < 0;
    return a < b;
}

// Works without a comparer's options or locale and keeps accents; when an ICU step fails, the text
// comes back unchanged.
std::string lowercased(std::string_view text) {
    // Plain ASCII, nearly every file name, needs no conversion.
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::u16string wide(text.size() + 1, u'\0');
    int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return std::string(text);
    wide.resize(static_cast<size_t>(length));
    // Lowercase can be longer than its source: "İ" may become "i" plus a combining dot, two units
    // from one.
    std::u16string lower(wide.size() * 2 + 1, u'\0');
    status = U_ZERO_ERROR;
    int32_t lowerLength =
        u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                     reinterpret_cast<const UChar*>(wide.data()), length, "", &status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out(static_cast<size_t>(lowerLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength,
                reinterpret_cast<const UChar*>(lower.data()), lowerLength, &status);
    if (U_FAILURE(status))
        return std::string(text);
    out.resize(static_cast<size_t>(outLength));
    return out;
}

}  // namespace mac
