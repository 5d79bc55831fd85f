/*
 * Decodes a binary property list into one PrefValue. The trailer at the end gives the place of the
 * offset table, the width of its entries and the top object; from there the reader descends by
 * recursion, finding each object through the table and decoding it by its marker byte. A refusal
 * at any depth sets one flag that the containers above check after each item, so the whole list is
 * dropped. That flag and the count of objects read are not reset, so a reader serves a single
 * read.
 */
#include "platform/sim/BinaryPlist.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Utf8.h"

namespace mac::sim {

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr size_t kTrailerSize = 32;

// `size` is at most 8, since more would shift the first bytes out; the caller has checked the
// range.
uint64_t bigEndian(const char* at, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<uint8_t>(at[i]);
    return value;
}

// A text a preference can hold: UTF-8 without NUL characters.
bool isStorableText(std::string_view text) {
    // NUL is valid UTF-8, so it needs a search of its own.
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

// UTF-16 code units (big-endian) as UTF-8. A lone surrogate, which a text on the Mac can hold,
// becomes U+FFFD.
std::string utf8FromUtf16(const char* at, uint64_t units) {
    std::string out;
    out.reserve(static_cast<size_t>(units));
    for (uint64_t i = 0; i < units; ++i) {
        uint32_t c = static_cast<uint32_t>(bigEndian(at + 2 * i, 2));
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate that ends the text gets 0 as its partner, which is no low
            // surrogate, so nothing past the last unit is read.
            const auto low = i + 1 < units ? static_cast<uint32_t>(bigEndian(at + 2 * (i + 1), 2)) : 0;
            if (c <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // Only this unit is replaced; the next one is decoded on its own.
                c = 0xFFFD;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One read of a binary list. Objects live in [8, tableOffset); the offset table and the trailer
// follow them. Every read is checked against that range.
class Reader {
  public:
    Reader(std::string_view bytes, Date (*date)(double), BinaryPlistLimits limits)
        : bytes_(bytes), date_(date), limits_(limits) {}

    std::optional<PrefValue> read() {
        if (bytes_.size() < kMagic.size() + kTrailerSize || !bytes_.starts_with(kMagic))
            return std::nullopt;
        const char* trailer = bytes_.data() + bytes_.size() - kTrailerSize;
        offsetSize_ = static_cast<uint8_t>(trailer[6]);
        refSize_ = static_cast<uint8_t>(trailer[7]);
        count_ = bigEndian(trailer + 8, 8);
        const uint64_t top = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        const uint64_t end = bytes_.size() - kTrailerSize;
        // The order matters: the width is known to be nonzero before the division, and the table
        // to start before `end` before the subtraction. Dividing keeps a huge count from wrapping,
        // as count times width could. With 10 bytes of table and 2-byte entries, at most 5 objects
        // pass.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 ||
            top >= count_ || table_ < kMagic.size() || table_ >= end || count_ > (end - table_) / offsetSize_)
            return std::nullopt;
        // The count is bounded by the file's size by now, so a forged one cannot ask for a huge
        // allocation.
        reading_.assign(static_cast<size_t>(count_), false);
        bool leftOut = false;
        auto value = object(top, 0, leftOut);
        if (failed_)
            return std::nullopt;
        return value;
    }

  private:
    // The value of object `index`; nothing with `leftOut` set for one no preference holds, and
    // nothing with `failed_` set when the list is refused.
    std::optional<PrefValue> object(uint64_t index, int depth, bool& leftOut) {
        // The index is tested first because `reading_` is looked up with it. Reads are counted,
        // not distinct objects: a container shared by many others counts each time, which bounds
        // small files whose nested references would expand enormously.
        if (index >= count_ || depth > limits_.maxDepth || ++objectsRead_ > limits_.maxObjects ||
            reading_[static_cast<size_t>(index)])
            return fail();
        const uint64_t at = bigEndian(bytes_.data() + table_ + index * offsetSize_, offsetSize_);
        // An offset inside the object range makes the marker byte readable without a further
        // check.
        if (at < kMagic.size() || at >= table_)
            return fail();
        const auto marker = static_cast<uint8_t>(bytes_[static_cast<size_t>(at)]);
        const uint8_t low = marker & 0x0F;
        uint64_t next = at + 1;
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08 || marker == 0x09)
                    return PrefValue(marker == 0x09);
                if (marker == 0x00) {  // null: nothing a preference holds
                    leftOut = true;
                    return std::nullopt;
                }
                return fail();
            case 0x1: {
                // 1, 2, 4 or 8 bytes, or 16 of which the low 8 count, as the format writes
                // unsigned values past the signed range.
                if (low > 4)
                    return fail();
                const uint64_t size = uint64_t{1} << low;
                if (!fits(next, size))
                    return fail();
                // Of 16 bytes the last 8 are read, from `next` + 8.
                const uint64_t kept = size > 8 ? 8 : size;
                const uint64_t u = bigEndian(at_(next + size - kept), static_cast<size_t>(kept));
                // Shorter integers are zero-extended, so one byte FF is 255, while eight bytes FF
                // are -1.
                return PrefValue(static_cast<int64_t>(u));
            }
            case 0x2: {
                if ((low != 2 && low != 3) || !fits(next, uint64_t{1} << low))
                    return fail();
                return PrefValue(real(next, low));
            }
            case 0x3: {
                if (marker != 0x33 || !fits(next, 8))
                    return fail();
                const double since = real(next, 3);
                // NaN, infinities and huge values are refused here, so `date_` gets only finite
                // seconds below this bound.
                if (!std::isfinite(since) || std::fabs(since) >= 9.2e18)
                    return fail();
                return PrefValue(date_(since));
            }
            case 0x4: {
                // `next` may move past a separate length object, so the range check has to come
                // after this call.
                const auto length = lengthAfter(low, next);
                if (!length || !fits(next, *length))
                    return fail();
                const auto* start = reinterpret_cast<const uint8_t*>(at_(next));
                return PrefValue(PrefValue::Bytes(start, start + *length));
            }
            case 0x5:
            case 0x6: {
                auto text = string(marker, next);
                if (!text || !isStorableText(*text))
                    return fail();
                return PrefValue(std::move(*text));
            }
            case 0x8:  // an archiver identifier
                leftOut = true;
                return std::nullopt;
            case 0xA:
            case 0xC: {
                const auto length = lengthAfter(low, next);
                // This covers every reference at once, so the loop below can call `ref` unchecked.
                if (!length || !fitsRefs(next, *length))
                    return fail();
                Guard guard(reading_, index);
                PrefValue::List list;
                for (uint64_t i = 0; i < *length; ++i) {
                    bool skipped = false;
                    auto item = object(ref(next, i), depth + 1, skipped);
                    if (failed_)
                        return std::nullopt;
                    // A left-out item leaves no gap: 1, null, 2 becomes a list of two.
                    if (item)
                        list.push_back(std::move(*item));
                }
                return PrefValue(std::move(list));
            }
            case 0xD: {
                const auto length = lengthAfter(low, next);
                // Without the first limit a length of 2^63 would double to 0 and pass as fitting.
                if (!length || *length > UINT64_MAX / 2 || !fitsRefs(next, *length * 2))
                    return fail();
                Guard guard(reading_, index);
                PrefValue::Dictionary dictionary;
                for (uint64_t i = 0; i < *length; ++i) {
                    auto key = keyText(ref(next, i));
                    if (!key)
                        return fail();
                    bool skipped = false;
                    // All key references come before all value references: with three entries, key
                    // 1 pairs with reference 4.
                    auto item = object(ref(next, *length + i), depth + 1, skipped);
                    if (failed_)
                        return std::nullopt;
                    // For a repeated key the later value wins, but a later one that is left out
                    // keeps the earlier.
                    if (item)
                        dictionary.insert_or_assign(std::move(*key), std::move(*item));
                }
                return PrefValue(std::move(dictionary));
            }
            default:
                return fail();
        }
    }

    // The flag is what tells a refusal from a left-out value, as both return nothing.
    std::optional<PrefValue> fail() {
        failed_ = true;
        return std::nullopt;
    }

    const char* at_(uint64_t offset) const { return bytes_.data() + offset; }
    // Whether `size` bytes from `offset` lie among the objects.
    bool fits(uint64_t offset, uint64_t size) const { return offset <= table_ && size <= table_ - offset; }
    // Comparing by division first keeps the product from wrapping; `read` has made sure `refSize_`
    // is not 0.
    bool fitsRefs(uint64_t offset, uint64_t count) const {
        return count <= table_ / refSize_ && fits(offset, count * refSize_);
    }
    // The caller has checked the range with `fitsRefs`; the index returned is unchecked until
    // `object` or `keyText` compares it with `count_`.
    uint64_t ref(uint64_t offset, uint64_t i) const {
        return bigEndian(at_(offset + i * refSize_), refSize_);
    }

    // `sizeLog` is 2 for a float and otherwise taken as 3, a double; the caller has checked that
    // the bytes fit. The bits are gathered as an integer first, so the host's byte order does not
    // matter: 3FC00000 is 1.5.
    double real(uint64_t offset, uint8_t sizeLog) const {
        if (sizeLog == 2) {
            const auto bits = static_cast<uint32_t>(bigEndian(at_(offset), 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        const uint64_t bits = bigEndian(at_(offset), 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    // The length a marker's low nibble gives, or the integer object after it when the nibble is
    // 0xF; `offset` moves past that integer.
    std::optional<uint64_t> lengthAfter(uint8_t low, uint64_t& offset) const {
        // A marker 5F followed by 10 14 means a length of 20, and `offset` moves on by 2. The
        // length itself is not compared with the bytes left; each caller does that.
        if (low != 0x0F)
            return low;
        if (!fits(offset, 1))
            return std::nullopt;
        const auto marker = static_cast<uint8_t>(*at_(offset));
        if (marker >> 4 != 0x1 || (marker & 0x0F) > 3)
            return std::nullopt;
        const uint64_t size = uint64_t{1} << (marker & 0x0F);
        if (!fits(offset + 1, size))
            return std::nullopt;
        const uint64_t length = bigEndian(at_(offset + 1), static_cast<size_t>(size));
        offset += 1 + size;
        return length;
    }

    // An ASCII (0x5) or UTF-16 (0x6) string object's text.
    std::optional<std::string> string(uint8_t marker, uint64_t next) const {
        const auto length = lengthAfter(marker & 0x0F, next);
        if (!length)
            return std::nullopt;
        // Bytes of 0x80 and up are not refused here; the callers' check for valid UTF-8 decides on
        // them.
        if (marker >> 4 == 0x5)
            return fits(next, *length) ? std::optional<std::string>(std::string(at_(next), *length))
                                       : std::nullopt;
        // The length counts two-byte units, and the first test keeps its doubling from wrapping.
        if (*length > table_ / 2 || !fits(next, *length * 2))
            return std::nullopt;
        return utf8FromUtf16(at_(next), *length);
    }

    // A dictionary key: a string object, nothing else.
    std::optional<std::string> keyText(uint64_t index) {
        // Keys count towards the object limit like values, but need no depth or loop check, since
        // a string refers to nothing. Failure is only returned; the dictionary branch turns it
        // into a refusal.
        if (index >= count_ || ++objectsRead_ > limits_.maxObjects)
            return std::nullopt;
        const uint64_t at = bigEndian(bytes_.data() + table_ + index * offsetSize_, offsetSize_);
        if (at < kMagic.size() || at >= table_)
            return std::nullopt;
        const auto marker = static_cast<uint8_t>(*at_(at));
        if (marker >> 4 != 0x5 && marker >> 4 != 0x6)
            return std::nullopt;
        auto text = string(marker, at + 1);
        if (!text || !isStorableText(*text))
            return std::nullopt;
        return text;
    }

    // Marks a container as being read while its items are, so a reference back to it fails.
    struct Guard {
        Guard(std::vector<bool>& reading, uint64_t index)
            : reading(reading), index(static_cast<size_t>(index)) {
            reading[this->index] = true;
        }
        // Clearing the mark on every way out lets the same container appear twice side by side;
        // only a reference from within itself is refused. `object` has checked that the mark was
        // clear before.
        ~Guard() { reading[index] = false; }
        std::vector<bool>& reading;
        size_t index;
    };

    // A view, not a copy: the caller's bytes must outlive the read.
    std::string_view bytes_;
    Date (*date_)(double);
    BinaryPlistLimits limits_;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, table_ = 0;
    size_t objectsRead_ = 0;
    bool failed_ = false;
    std::vector<bool> reading_;
};

}  // namespace

// `date` is called as each date is met, so it may have run even when the list is refused later on.
std::optional<PrefValue> readBinaryPlist(std::string_view bytes, Date (*date)(double),
                                         BinaryPlistLimits limits) {
    return Reader(bytes, date, limits).read();
}

}  // namespace mac::sim
