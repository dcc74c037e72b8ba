#include "DBRows.h"

#include <algorithm>
#include <array>

void TRowStore::Setup(const std::vector<SlotSpec>& specs) {
    Clear();
    m_slots.clear();
    const int n = static_cast<int>(specs.size());
    m_nullBytes = (n + 7) / 8;
    int inlineCount = 0;
    for (const SlotSpec& s : specs)
        if (s.Kind == TSlotKind::InlineText) ++inlineCount;
    uint32_t off = static_cast<uint32_t>(m_nullBytes + (inlineCount + 7) / 8);
    int inl = 0;
    for (const SlotSpec& s : specs) {
        TSlotInfo si;
        si.Kind = s.Kind;
        si.Offset = off;
        switch (s.Kind) {
        case TSlotKind::I16:
            si.Width = 2;
            break;
        case TSlotKind::I32:
            si.Width = 4;
            break;
        case TSlotKind::I64:
            si.Width = 8;
            break;
        case TSlotKind::F64:
            si.Width = 8;
            break;
        case TSlotKind::Bool:
            si.Width = 1;
            break;
        case TSlotKind::InlineText:
            si.Width = static_cast<uint16_t>(std::max(1, s.InlineWidth));
            si.InlineIndex = static_cast<int16_t>(inl++);
            break;
        default:
            si.Width = 4;
            break;
        }
        off += si.Width;
        m_slots.push_back(si);
    }
    ++m_epoch;
    if (m_epochCounter) ++*m_epochCounter;
    m_rowSize = std::max<uint32_t>(off, 1);
    m_template.assign(m_rowSize, 0);
    for (int i = 0; i < n; ++i)
        m_template[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
}

void TRowStore::Clear() {
    ++m_epoch;
    if (m_epochCounter) ++*m_epochCounter;
    m_blocks.clear();
    m_highWater = 0;
    m_free.clear();
    m_texts.clear();
    m_freeTexts.clear();
    m_bytes.clear();
    m_freeBytes.clear();
    m_variants.clear();
    m_freeVariants.clear();
    m_overflow.clear();
}

void TRowStore::ReserveRows(size_t n) {
    size_t blocks = (n + kBlockRows - 1) / kBlockRows;
    m_blocks.reserve(blocks);
}

uint32_t TRowStore::AllocRow() {
    uint32_t id;
    if (!m_free.empty()) {
        id = m_free.back();
        m_free.pop_back();
    } else {
        id = m_highWater++;
        if ((id >> kBlockShift) >= m_blocks.size())
            m_blocks.emplace_back(new uint8_t[size_t(kBlockRows) * m_rowSize]);
    }
    std::memcpy(RowPtr(id), m_template.data(), m_rowSize);
    return id;
}

void TRowStore::FreeRow(uint32_t id) {
    if (id == kNone) return;
    for (int s = 0; s < SlotCount(); ++s)
        releaseSlot(id, s);
    std::memcpy(RowPtr(id), m_template.data(), m_rowSize);
    m_free.push_back(id);
}

void TRowStore::CopyRow(uint32_t dst, uint32_t src) {
    if (dst == src) return;
    for (int s = 0; s < SlotCount(); ++s)
        releaseSlot(dst, s);
    std::memcpy(RowPtr(dst), RowPtr(src), m_rowSize);
    uint8_t* d = RowPtr(dst);
    for (int s = 0; s < SlotCount(); ++s) {
        if (IsNull(src, s)) continue;
        const TSlotInfo& si = m_slots[s];
        auto putIndex = [&](uint32_t idx) { std::memcpy(d + si.Offset, &idx, 4); };
        switch (si.Kind) {
        case TSlotKind::PoolText:
            putIndex(poolPut(m_texts, m_freeTexts, m_texts[poolIndex(d, s)]));
            break;
        case TSlotKind::PoolBytes:
            putIndex(poolPut(m_bytes, m_freeBytes, m_bytes[poolIndex(d, s)]));
            break;
        case TSlotKind::PoolVariant:
            putIndex(poolPut(m_variants, m_freeVariants, m_variants[poolIndex(d, s)]));
            break;
        case TSlotKind::InlineText:
            if (overflowBit(d, si.InlineIndex))
                m_overflow[overflowKey(dst, s)] = m_overflow[overflowKey(src, s)];
            break;
        default:
            break;
        }
    }
}

void TRowStore::SwapRows(uint32_t a, uint32_t b) {
    if (a == b) return;
    std::vector<uint8_t> tmp(RowPtr(a), RowPtr(a) + m_rowSize);
    std::memcpy(RowPtr(a), RowPtr(b), m_rowSize);
    std::memcpy(RowPtr(b), tmp.data(), m_rowSize);
    // Overflow texts are keyed by row: move them along.
    for (int s = 0; s < SlotCount(); ++s) {
        if (m_slots[s].Kind != TSlotKind::InlineText) continue;
        auto ia = m_overflow.find(overflowKey(a, s));
        auto ib = m_overflow.find(overflowKey(b, s));
        QString va, vb;
        bool ha = ia != m_overflow.end(), hb = ib != m_overflow.end();
        if (ha) {
            va = ia->second;
            m_overflow.erase(ia);
        }
        if (hb) {
            vb = m_overflow[overflowKey(b, s)];
            m_overflow.erase(overflowKey(b, s));
        }
        if (ha) m_overflow[overflowKey(b, s)] = va;
        if (hb) m_overflow[overflowKey(a, s)] = vb;
    }
}

void TRowStore::setOverflowBit(uint8_t* p, int inl, bool on) {
    int bit = m_nullBytes * 8 + inl;
    if (on)
        p[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
    else
        p[bit >> 3] &= static_cast<uint8_t>(~(1u << (bit & 7)));
}

void TRowStore::releaseSlot(uint32_t row, int slot) {
    uint8_t* p = RowPtr(row);
    if (IsNull(row, slot)) return;
    const TSlotInfo& si = m_slots[slot];
    switch (si.Kind) {
    case TSlotKind::PoolText: {
        uint32_t i = poolIndex(p, slot);
        m_texts[i] = QString();
        m_freeTexts.push_back(i);
        break;
    }
    case TSlotKind::PoolBytes: {
        uint32_t i = poolIndex(p, slot);
        m_bytes[i] = QByteArray();
        m_freeBytes.push_back(i);
        break;
    }
    case TSlotKind::PoolVariant: {
        uint32_t i = poolIndex(p, slot);
        m_variants[i] = Variant();
        m_freeVariants.push_back(i);
        break;
    }
    case TSlotKind::InlineText:
        if (overflowBit(p, si.InlineIndex)) {
            m_overflow.erase(overflowKey(row, slot));
            setOverflowBit(p, si.InlineIndex, false);
        }
        break;
    default:
        break;
    }
}

void TRowStore::SetNull(uint32_t row, int slot) {
    releaseSlot(row, slot);
    uint8_t* p = RowPtr(row);
    p[slot >> 3] |= static_cast<uint8_t>(1u << (slot & 7));
    std::memset(p + m_slots[slot].Offset, 0, m_slots[slot].Width);
}

template <class T>
uint32_t TRowStore::poolPut(std::vector<T>& pool, std::vector<uint32_t>& freeList, const T& v) {
    if (!freeList.empty()) {
        uint32_t i = freeList.back();
        freeList.pop_back();
        pool[i] = v;
        return i;
    }
    pool.push_back(v);
    return static_cast<uint32_t>(pool.size() - 1);
}

QString TRowStore::GetText(uint32_t row, int slot) const {
    if (IsNull(row, slot)) return QString();
    const uint8_t* p = RowPtr(row);
    const TSlotInfo& si = m_slots[slot];
    switch (si.Kind) {
    case TSlotKind::InlineText: {
        if (overflowBit(p, si.InlineIndex)) {
            auto it = m_overflow.find(overflowKey(row, slot));
            return it == m_overflow.end() ? QString() : it->second;
        }
        return InlineText(reinterpret_cast<const char*>(p + si.Offset), si.Width);
    }
    case TSlotKind::PoolText:
        return m_texts[poolIndex(p, slot)];
    case TSlotKind::PoolBytes:
        return QString::fromLatin1(m_bytes[poolIndex(p, slot)]);
    case TSlotKind::PoolVariant:
        return VarToStr(m_variants[poolIndex(p, slot)]);
    default:
        return QString();
    }
}

const QString& TRowStore::OneCharText(unsigned char c) {
    // The texts lie over characters of static storage: a copy of such a text shares them without counting a
    // reference, so handing one out costs no atomic operation (a change to a copy makes it its own).
    static char16_t chars[256][2];
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i) {
            chars[i][0] = static_cast<char16_t>(i);
            t[i] = QString::fromRawData(reinterpret_cast<const QChar*>(chars[i]), 1);
        }
        return t;
    }();
    return table[c];
}

const char* TRowStore::InlineBytes(uint32_t row, int slot, int& len) const {
    const uint8_t* p = RowPtr(row);
    const TSlotInfo& si = m_slots[slot];
    if (si.Kind != TSlotKind::InlineText || overflowBit(p, si.InlineIndex)) return nullptr;
    const char* b = reinterpret_cast<const char*>(p + si.Offset);
    len = static_cast<int>(InlineLength(b, si.Width));
    return b;
}

QByteArray TRowStore::GetBytes(uint32_t row, int slot) const {
    if (IsNull(row, slot)) return QByteArray();
    const TSlotInfo& si = m_slots[slot];
    if (si.Kind == TSlotKind::PoolBytes) return m_bytes[poolIndex(RowPtr(row), slot)];
    if (si.Kind == TSlotKind::PoolVariant) return m_variants[poolIndex(RowPtr(row), slot)].AsBytes();
    return GetText(row, slot).toUtf8();
}

Variant TRowStore::GetVariant(uint32_t row, int slot) const {
    if (IsNull(row, slot)) return Null();
    if (m_slots[slot].Kind == TSlotKind::PoolVariant) return m_variants[poolIndex(RowPtr(row), slot)];
    return Variant(GetText(row, slot));
}

void TRowStore::SetInt(uint32_t row, int slot, int64_t v) {
    releaseSlot(row, slot);
    uint8_t* p = RowPtr(row);
    uint8_t* d = p + m_slots[slot].Offset;
    switch (m_slots[slot].Kind) {
    case TSlotKind::I16: {
        int16_t x = static_cast<int16_t>(v);
        std::memcpy(d, &x, 2);
        break;
    }
    case TSlotKind::I32: {
        int32_t x = static_cast<int32_t>(v);
        std::memcpy(d, &x, 4);
        break;
    }
    case TSlotKind::I64:
        std::memcpy(d, &v, 8);
        break;
    case TSlotKind::Bool:
        *d = v ? 1 : 0;
        break;
    case TSlotKind::F64: {
        double x = static_cast<double>(v);
        std::memcpy(d, &x, 8);
        break;
    }
    default:
        return;
    }
    clearNull(p, slot);
}

void TRowStore::SetDouble(uint32_t row, int slot, double v) {
    if (m_slots[slot].Kind != TSlotKind::F64) return SetInt(row, slot, static_cast<int64_t>(v));
    uint8_t* p = RowPtr(row);
    std::memcpy(p + m_slots[slot].Offset, &v, 8);
    clearNull(p, slot);
}

void TRowStore::SetBool(uint32_t row, int slot, bool v) {
    SetInt(row, slot, v ? 1 : 0);
}

void TRowStore::SetText(uint32_t row, int slot, const QString& v) {
    const TSlotInfo& si = m_slots[slot];
    releaseSlot(row, slot);
    uint8_t* p = RowPtr(row);
    switch (si.Kind) {
    case TSlotKind::InlineText: {
        bool fits = v.size() <= si.Width;
        for (QChar c : v)
            if (c.unicode() == 0 || c.unicode() > 0xFF) {
                fits = false;
                break;
            }
        uint8_t* d = p + si.Offset;
        std::memset(d, 0, si.Width);
        if (fits) {
            for (qsizetype i = 0; i < v.size(); ++i)
                d[i] = static_cast<uint8_t>(v[i].unicode());
        } else {
            m_overflow[overflowKey(row, slot)] = v;
            setOverflowBit(p, si.InlineIndex, true);
        }
        break;
    }
    case TSlotKind::PoolText: {
        uint32_t i = poolPut(m_texts, m_freeTexts, v);
        std::memcpy(p + si.Offset, &i, 4);
        break;
    }
    case TSlotKind::PoolBytes:
        return SetBytes(row, slot, v.toUtf8());
    case TSlotKind::PoolVariant:
        return SetVariant(row, slot, Variant(v));
    default:
        return;
    }
    clearNull(p, slot);
}

void TRowStore::SetBytes(uint32_t row, int slot, const QByteArray& v) {
    const TSlotInfo& si = m_slots[slot];
    if (si.Kind == TSlotKind::PoolVariant) return SetVariant(row, slot, Variant::FromBytes(v));
    if (si.Kind != TSlotKind::PoolBytes) return SetText(row, slot, QString::fromUtf8(v));
    releaseSlot(row, slot);
    uint8_t* p = RowPtr(row);
    uint32_t i = poolPut(m_bytes, m_freeBytes, v);
    std::memcpy(p + si.Offset, &i, 4);
    clearNull(p, slot);
}

void TRowStore::SetVariant(uint32_t row, int slot, const Variant& v) {
    const TSlotInfo& si = m_slots[slot];
    if (v.IsNull() || v.IsEmpty()) return SetNull(row, slot);
    if (si.Kind != TSlotKind::PoolVariant) return SetText(row, slot, v.AsString());
    releaseSlot(row, slot);
    uint8_t* p = RowPtr(row);
    uint32_t i = poolPut(m_variants, m_freeVariants, v);
    std::memcpy(p + si.Offset, &i, 4);
    clearNull(p, slot);
}

size_t TRowStore::HeapBytes() const {
    size_t n = m_blocks.size() * size_t(kBlockRows) * m_rowSize;
    n += m_free.capacity() * 4 + m_blocks.capacity() * sizeof(void*);
    for (const QString& s : m_texts)
        n += sizeof(QString) + size_t(s.capacity()) * 2;
    for (const QByteArray& b : m_bytes)
        n += sizeof(QByteArray) + size_t(b.capacity());
    n += m_variants.capacity() * sizeof(Variant);
    for (const auto& kv : m_overflow)
        n += 48 + size_t(kv.second.capacity()) * 2;
    return n;
}
