#pragma once
// The compact row store behind every dataset.
//
// A row is rowSize bytes in a block of kBlockRows rows: first the null bitmap (one bit per stored field, set
// for null), then the overflow bitmap (one bit per inline text slot), then the fixed slots, packed without
// padding:
//   16-bit, 32-bit, 64-bit integers, doubles (floats, dates and times), a byte for Booleans,
//   inline texts: Size bytes of Latin-1, NUL-padded, for fixed and short variable texts (the suite's 8-bit
//     texts always fit); a value with a character outside Latin-1 or a NUL goes to the overflow table
//     instead,
//   out-of-line texts, blobs and variants: a 32-bit index into the store's pools.
// Rows are addressed by a stable row id; freed ids are reused. The dataset keeps the visible order of row
// ids.
#include "RtExport.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

// What decides which bytes a dataset's fields read (its cursor, visible order, state, edit buffer, display
// row) is held in these members, each of which counts every change in the dataset's cursor version; the
// row store counts its epoch changes there too. A pointer to the dataset's active row is good for as long
// as that count stays the same, and since only these members' own assignments change the values, no change
// can forget to count.
template <class T> class TCursorValue {
public:
    TCursorValue(uint64_t& version, T v) : m_version(&version), m_v(v) {}
    TCursorValue(const TCursorValue&) = delete;
    TCursorValue& operator=(const TCursorValue& o) { return *this = o.m_v; }
    TCursorValue& operator=(T v) {
        m_v = v;
        ++*m_version;
        return *this;
    }
    operator T() const { return m_v; }
    TCursorValue& operator++() { return *this = static_cast<T>(m_v + 1); }
    TCursorValue& operator--() { return *this = static_cast<T>(m_v - 1); }

private:
    uint64_t* m_version;
    T m_v;
};

// A dataset's visible order of row ids. Reading is a vector's; every change goes through a member here and
// counts in the dataset's cursor version, and no writable reference to the rows is handed out.
class TRowOrder {
public:
    using const_iterator = std::vector<uint32_t>::const_iterator;
    explicit TRowOrder(uint64_t& version) : m_version(&version) {}
    TRowOrder(const TRowOrder&) = delete;
    TRowOrder& operator=(const TRowOrder&) = delete;

    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    size_t capacity() const { return m_rows.capacity(); }
    uint32_t operator[](size_t i) const { return m_rows[i]; }
    const_iterator begin() const { return m_rows.begin(); }
    const_iterator end() const { return m_rows.end(); }
    const std::vector<uint32_t>& Rows() const { return m_rows; }

    void clear() { changed().clear(); }
    void shrink_to_fit() { changed().shrink_to_fit(); }
    void reserve(size_t n) { changed().reserve(n); }
    void push_back(uint32_t id) { changed().push_back(id); }
    void insert(const_iterator at, uint32_t id) { changed().insert(at, id); }
    void erase(const_iterator at) { changed().erase(at); }

private:
    std::vector<uint32_t>& changed() {
        ++*m_version;
        return m_rows;
    }
    uint64_t* m_version;
    std::vector<uint32_t> m_rows;
};

enum class TSlotKind : uint8_t { I16, I32, I64, F64, Bool, InlineText, PoolText, PoolBytes, PoolVariant };

struct TSlotInfo {
    TSlotKind Kind = TSlotKind::I32;
    uint32_t Offset = 0;
    uint16_t Width = 0;       // bytes in the row
    int16_t InlineIndex = -1; // overflow bit of an inline text
};

class RT_EXPORT TRowStore {
public:
    static constexpr uint32_t kBlockShift = 12;
    static constexpr uint32_t kBlockRows = 1u << kBlockShift;
    static constexpr uint32_t kNone = UINT32_MAX;

    TRowStore() = default;
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    // Lays out the slots; drops every row. inlineWidth is the characters of an inline text (0: out of line).
    struct SlotSpec {
        TSlotKind Kind;
        int InlineWidth = 0;
    };
    void Setup(const std::vector<SlotSpec>& slots);
    void Clear();
    int SlotCount() const { return static_cast<int>(m_slots.size()); }
    const TSlotInfo& Slot(int i) const { return m_slots[i]; }
    // The bit of the row (counted from its first byte) that marks an inline text slot's value as out of line.
    int OverflowBit(int slot) const { return m_nullBytes * 8 + m_slots[slot].InlineIndex; }
    uint32_t RowSize() const { return m_rowSize; }
    // Changes whenever row memory may move (a new layout, every row dropped): a pointer into a row is good
    // for as long as the epoch stays the same.
    uint32_t Epoch() const { return m_epoch; }
    // A count that each change of the epoch also advances (the owning dataset's cursor version).
    void CountEpochIn(uint64_t* counter) { m_epochCounter = counter; }
    // Rows in use (allocated and not freed).
    size_t LiveRows() const { return m_highWater - m_free.size(); }

    uint32_t AllocRow(); // every slot null
    void FreeRow(uint32_t id);
    // dst becomes a deep copy of src (pool entries duplicated).
    void CopyRow(uint32_t dst, uint32_t src);
    // Exchanges the contents of two rows (pool entries and overflow texts move with them).
    void SwapRows(uint32_t a, uint32_t b);
    void ReserveRows(size_t n);

    bool IsNull(uint32_t row, int slot) const {
        const uint8_t* p = RowPtr(row);
        return (p[slot >> 3] >> (slot & 7)) & 1;
    }
    void SetNull(uint32_t row, int slot);

    int64_t GetInt(uint32_t row, int slot) const {
        return ReadInt(RowPtr(row) + m_slots[slot].Offset, m_slots[slot].Kind);
    }
    // The integer stored at p by a slot of that kind (0 for a kind that holds none); the fields' direct reads
    // decode their slot with it too.
    static int64_t ReadInt(const uint8_t* p, TSlotKind kind) {
        switch (kind) {
        case TSlotKind::I16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case TSlotKind::I32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case TSlotKind::I64: {
            int64_t v;
            std::memcpy(&v, p, 8);
            return v;
        }
        case TSlotKind::Bool:
            return *p;
        default:
            return 0;
        }
    }
    double GetDouble(uint32_t row, int slot) const {
        double v;
        std::memcpy(&v, RowPtr(row) + m_slots[slot].Offset, 8);
        return v;
    }
    bool GetBool(uint32_t row, int slot) const { return RowPtr(row)[m_slots[slot].Offset] != 0; }
    QString GetText(uint32_t row, int slot) const;
    // The characters of an inline text: up to the first NUL of its width bytes. The suite's codes and flags
    // are a few bytes wide, so those are looked at as one word rather than through a library call.
    static qsizetype InlineLength(const char* b, int width) {
        if (std::endian::native == std::endian::little && width <= 8) {
            uint64_t w = 0;
            std::memcpy(&w, b, static_cast<size_t>(width)); // little-endian: byte i is bits 8i..8i+7
            // A high bit for each zero byte; bytes past the width read as zero and end the text there.
            const uint64_t zeros = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
            return zeros ? static_cast<qsizetype>(std::countr_zero(zeros) >> 3) : width;
        }
        const void* z = std::memchr(b, 0, static_cast<size_t>(width));
        return z ? static_cast<const char*>(z) - b : width;
    }
    // The text of an inline slot's bytes. One-character values (the suite's flags and kinds: 'A', 'M', 'S',
    // ...) come from a table made once and are shared, so reading a flag column allocates nothing.
    static QString InlineText(const char* b, int width) {
        const qsizetype n = InlineLength(b, width);
        if (n == 1) return OneCharText(static_cast<unsigned char>(*b));
        return QString::fromLatin1(b, n);
    }
    static const QString& OneCharText(unsigned char c);
    // Inline text bytes without making a QString (for scans); nullptr when the value is out of line.
    const char* InlineBytes(uint32_t row, int slot, int& len) const;
    QByteArray GetBytes(uint32_t row, int slot) const;
    Variant GetVariant(uint32_t row, int slot) const;

    void SetInt(uint32_t row, int slot, int64_t v);
    void SetDouble(uint32_t row, int slot, double v);
    void SetBool(uint32_t row, int slot, bool v);
    void SetText(uint32_t row, int slot, const QString& v);
    void SetBytes(uint32_t row, int slot, const QByteArray& v);
    void SetVariant(uint32_t row, int slot, const Variant& v);

    // Heap bytes held by the store (blocks, pools, overflow), for the memory benchmark.
    size_t HeapBytes() const;

    uint8_t* RowPtr(uint32_t id) {
        return m_blocks[id >> kBlockShift].get() + (id & (kBlockRows - 1)) * m_rowSize;
    }
    const uint8_t* RowPtr(uint32_t id) const {
        return m_blocks[id >> kBlockShift].get() + (id & (kBlockRows - 1)) * m_rowSize;
    }

private:
    void clearNull(uint8_t* p, int slot) { p[slot >> 3] &= static_cast<uint8_t>(~(1u << (slot & 7))); }
    bool overflowBit(const uint8_t* p, int inl) const {
        int bit = m_nullBytes * 8 + inl;
        return (p[bit >> 3] >> (bit & 7)) & 1;
    }
    void setOverflowBit(uint8_t* p, int inl, bool on);
    void releaseSlot(uint32_t row, int slot); // frees the pool entry or overflow text of a slot
    uint32_t poolIndex(const uint8_t* p, int slot) const {
        uint32_t v;
        std::memcpy(&v, p + m_slots[slot].Offset, 4);
        return v;
    }
    static uint64_t overflowKey(uint32_t row, int slot) { return (uint64_t(row) << 16) | uint32_t(slot); }
    template <class T> uint32_t poolPut(std::vector<T>& pool, std::vector<uint32_t>& freeList, const T& v);

    std::vector<TSlotInfo> m_slots;
    uint32_t m_rowSize = 0;
    uint32_t m_epoch = 0;
    uint64_t* m_epochCounter = nullptr;
    int m_nullBytes = 0;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    uint32_t m_highWater = 0;
    std::vector<uint32_t> m_free;
    std::vector<uint8_t> m_template; // an all-null row
    std::vector<QString> m_texts;
    std::vector<uint32_t> m_freeTexts;
    std::vector<QByteArray> m_bytes;
    std::vector<uint32_t> m_freeBytes;
    std::vector<Variant> m_variants;
    std::vector<uint32_t> m_freeVariants;
    std::unordered_map<uint64_t, QString> m_overflow;
};
