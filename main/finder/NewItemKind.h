#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace cv {

// A kind of document the New menu makes. Stored and sent as its raw value, the case name.
class NewItemKind {
  public:
    enum Value { text, richText, markdown, word, excel, powerPoint };
    static constexpr std::array<Value, 6> allCases = {text, richText, markdown, word, excel, powerPoint};

    constexpr NewItemKind(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The kind whose raw value is exactly `raw` (case-sensitive), or nothing.
    static std::optional<NewItemKind> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view menuTitle() const;
    // The name a new document gets before numbering.
    std::string_view fileName() const;
    // The blank document among the application's resources ("NewItem-Blank.rtf"); empty for
    // kinds that start as an empty file.
    std::string_view templateName() const;
    // The bundle identifier of the application that must be installed; empty for none.
    std::string_view needsApp() const;
    // Plain kinds and Office kinds form the menu's two groups.
    bool isOffice() const { return value_ == word || value_ == excel || value_ == powerPoint; }
    // Whether the menu offers the kind: always for text and rich text, for Markdown when an
    // application opens Markdown files, for the Office kinds when their application is installed.
    bool isAvailable() const;

  private:
    Value value_;
};

}  // namespace cv
