#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mac {

// Uniform type identifiers of pasteboard data.
namespace PasteboardType {
inline constexpr const char* string = "public.utf8-plain-text";
inline constexpr const char* rtf = "public.rtf";
inline constexpr const char* html = "public.html";
inline constexpr const char* fileURL = "public.file-url";
inline constexpr const char* png = "public.png";
inline constexpr const char* tiff = "public.tiff";
}  // namespace PasteboardType

using Bytes = std::vector<uint8_t>;

// One item on a pasteboard: the same content in one or more types, in the writer's order.
class PasteboardItem {
  public:
    const std::vector<std::pair<std::string, Bytes>>& entries() const { return entries_; }
    std::vector<std::string> types() const;
    std::optional<Bytes> data(const std::string& type) const;
    std::optional<std::string> string(const std::string& type = PasteboardType::string) const;
    // Replaces the data of a type already present, else adds the type at the end.
    void setData(const std::string& type, Bytes data);
    void setString(const std::string& type, const std::string& text);

  private:
    std::vector<std::pair<std::string, Bytes>> entries_;
};

// A pasteboard shared by every application of the session: the general one (copy and paste)
// or one found by name. The change count moves on with every clear.
class Pasteboard {
  public:
    static Pasteboard general();
    static Pasteboard named(const std::string& name);

    const std::string& name() const { return name_; }

    int64_t changeCount() const;
    // Empties the pasteboard and takes ownership of it; answers the new change count.
    int64_t clearContents() const;
    // Adds items after those already there; false for an empty list.
    bool writeItems(const std::vector<PasteboardItem>& items) const;
    std::vector<PasteboardItem> items() const;
    // The types of the first item; empty when there is none.
    std::vector<std::string> types() const;
    // Data of the first item (the one `set...` write).
    std::optional<Bytes> data(const std::string& type) const;
    std::optional<std::string> string(const std::string& type = PasteboardType::string) const;
    // Writes into the first item, making it when the pasteboard is empty.
    bool setData(const std::string& type, Bytes data) const;
    bool setString(const std::string& text, const std::string& type = PasteboardType::string) const;
    // Gives a named pasteboard up for every application: its contents go and its name is free.
    void releaseGlobally() const;

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

  private:
    std::string name_;
};

}  // namespace mac
