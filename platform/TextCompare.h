#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mac {

// Options of a locale-aware string comparison, with the system's own values.
namespace CompareOption {
inline constexpr unsigned caseInsensitive = 1;
inline constexpr unsigned numeric = 64;  // runs of digits compare by their value
inline constexpr unsigned diacriticInsensitive = 128;
inline constexpr unsigned widthInsensitive = 256;
}  // namespace CompareOption

// Compares whole strings (UTF-8) the way the user's locale orders them, under the given
// options. Making one is not free; keep it for a batch of comparisons. Any thread, one
// comparer per thread.
class TextComparer {
  public:
    // The current user's locale; `locale` names another one ("de_DE", "sv").
    explicit TextComparer(unsigned options, std::string_view locale = {});
    ~TextComparer();
    TextComparer(const TextComparer&) = delete;
    TextComparer& operator=(const TextComparer&) = delete;

    // -1 when `a` goes first, 1 when `b` does, 0 when the options make them equal.
    int compare(std::string_view a, std::string_view b) const;
    // A key whose byte order is the order of `compare`: sorting many texts compares keys.
    std::string sortKey(std::string_view text) const;

    // The text reduced for matching under the options: canonically decomposed, so that composed
    // and decomposed forms agree; without its combining marks when diacritics are ignored; in
    // the locale's lower case when case is ignored. Texts that match share their keys' bytes.
    std::string matchKey(std::string_view text) const;
    // Whether `part` occurs in `text` under the options: anywhere, or `anchored` at its start.
    // An empty part occurs in every text.
    bool contains(std::string_view text, std::string_view part, bool anchored = false) const;

    // The current user's locale identifier.
    static std::string currentLocale();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The order of names in the lists people read, as the file manager sorts them (the system's
// standard comparison of names): the locale's order with case, accents and width ignored and
// runs of digits by their value, so "file 2" comes before "File 10" and "été" sits among the
// e's; names equal that way go by their Unicode scalars, so no two different names tie. Every
// list of names shown in the file manager's order (the desktop's icons, the address bar's
// suggestions) is sorted by it. Any thread, one per thread.
class NameOrder {
  public:
    static constexpr unsigned options = CompareOption::caseInsensitive | CompareOption::numeric |
                                        CompareOption::diacriticInsensitive | CompareOption::widthInsensitive;

    // The current user's locale; `locale` names another one.
    explicit NameOrder(std::string_view locale = {}) : comparer_(options, locale) {}

    // True when `a` goes before `b`.
    bool operator()(std::string_view a, std::string_view b) const;
    // Sorting many names: `a` goes before `b` exactly when `before(sortKey(a), a, sortKey(b), b)`.
    std::string sortKey(std::string_view name) const { return comparer_.sortKey(name); }
    static bool before(const std::string& keyA, std::string_view a, const std::string& keyB,
                       std::string_view b) {
        if (int c = keyA.compare(keyB); c != 0)
            return c < 0;
        return a < b;
    }
    // Matching names under the same options (what a typed prefix finds).
    const TextComparer& comparer() const { return comparer_; }

  private:
    TextComparer comparer_;
};

// The text in lower case, by the Unicode rules that do not depend on a locale.
std::string lowercased(std::string_view text);

}  // namespace mac
